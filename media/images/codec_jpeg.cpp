// JPEG through libjpeg-turbo. Reads baseline, progressive, grey and CMYK data (CMYK as Adobe writes it,
// inverted), turned upright by the EXIF orientation; the information comes from the headers alone, the
// quality estimated from the luminance quantisation table. Writes RGB (depth 24) or grey (depth 40),
// progressive when interlace is set, at a quality or the highest quality whose data fits a target size,
// with the colour profile it is given.
#include "media/images/colour_profile.h"
#include "media/images/image_codec.h"
#include "media/images/jpeg_library.h"
#include "media/images/orientation.h"
#include "media/images/text_items.h"

#include "base/byte_order.h"

#include <cstdio> // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace vell::images {
// Each codec's own names, apart from those of the others where files are compiled together.
namespace jpeg_codec {
namespace {

// The most memory a decoder may take.
constexpr long kMaxCoefficientMemory = 1L << 30;

Status Damaged(const char* what) {
    return Status(err::kBadImageDescription, std::string("JPEG: ") + what);
}

bool Matches(ByteView data) {
    return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    bool endedEarly = false; // the data ended before the image did
};

void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
// libjpeg warns and goes on where the data ends early: it draws the rest from no data.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager*>(info->err)->endedEarly = true;
}

// Runs libjpeg calls that may fail: false when libjpeg reported an error.
template <class Calls>
bool Guarded(ErrorManager& errors, Calls&& calls) {
    if (setjmp(errors.jump))
        return false;
    calls();
    return true;
}

// A libjpeg decompressor on bytes in memory.
class JpegReader {
public:
    explicit JpegReader(ByteView data) : data_(data) {
        info_.err = jpeg::jpeg_std_error(&errors_.base);
        errors_.base.error_exit = OnError;
        errors_.base.emit_message = OnMessage;
        jpeg::jpeg_create_decompress(&info_);
    }
    ~JpegReader() { jpeg::jpeg_destroy_decompress(&info_); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    Status ReadHeader() {
        const bool read = Guarded(errors_, [&] {
            jpeg::jpeg_mem_src(&info_, data_.data(), static_cast<unsigned long>(data_.size()));
            jpeg::jpeg_save_markers(&info_, kExifMarker, 0xFFFF);
            jpeg::jpeg_save_markers(&info_, kIccMarker, 0xFFFF);
            // Progressive data keeps every coefficient of the image: beyond this libjpeg refuses.
            info_.mem->max_memory_to_use = kMaxCoefficientMemory;
            jpeg::jpeg_read_header(&info_, TRUE);
        });
        if (!read && errors_.base.msg_code == JERR_BAD_PRECISION)
            return Status(err::kFeatureUnsupported, "JPEG: a data precision of " +
                                                        std::to_string(errors_.base.msg_parm.i[0]) +
                                                        " bits is not supported, only of 8 bits.");
        if (!read)
            return Damaged("the header is damaged");
        return CheckImageSize(info_.image_width, info_.image_height);
    }

    Status Start() {
        const J_COLOR_SPACE in = info_.jpeg_color_space;
        cmyk_ = in == JCS_CMYK || in == JCS_YCCK;
        info_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_RGBA;
        if (!Guarded(errors_, [&] { jpeg::jpeg_start_decompress(&info_); }))
            return Damaged("the image data is damaged");
        return Status::Ok();
    }

    Status ReadRow(uint8_t* row) {
        JSAMPROW rows[1] = {row};
        JDIMENSION read = 0;
        if (!Guarded(errors_, [&] { read = jpeg::jpeg_read_scanlines(&info_, rows, 1); }))
            return Damaged("the image data is damaged");
        if (read != 1)
            return Damaged("the image data is cut short");
        if (cmyk_)
            CmykToRgba(row);
        return Status::Ok();
    }

    jpeg_decompress_struct& Info() { return info_; }

    Status Warning() const {
        return errors_.endedEarly
                   ? Status(err::kEndOfFile, "JPEG: the image data ends early; the rest is blank.")
                   : Status::Ok();
    }

    // The orientation of the EXIF section's first image directory; upright without one.
    uint16_t Orientation() const {
        for (const jpeg_saved_marker_ptr m : Markers(kExifMarker))
            if (m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
                return ExifOrientation(ByteView(m->data + 6, m->data_length - 6));
        return kUpright;
    }

    // The ICC profile of the APP2 sections, joined; empty when there is none or it is incomplete.
    Bytes ColourProfile() {
        JOCTET* profile = nullptr;
        unsigned int length = 0;
        if (!Guarded(errors_, [&] { jpeg::jpeg_read_icc_profile(&info_, &profile, &length); }) ||
            profile == nullptr)
            return {};
        Bytes bytes(profile, profile + length);
        std::free(profile);
        return bytes;
    }

private:
    std::vector<jpeg_saved_marker_ptr> Markers(int code) const {
        std::vector<jpeg_saved_marker_ptr> found;
        for (jpeg_saved_marker_ptr m = info_.marker_list; m != nullptr; m = m->next)
            if (m->marker == code)
                found.push_back(m);
        return found;
    }

    // The Orientation entry (0x0112, one SHORT) of the first image directory of the TIFF structure an
    // EXIF section holds.
    static uint16_t ExifOrientation(ByteView tiff) {
        if (tiff.size() < 8 || !((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M')))
            return kUpright;
        const bool little = tiff[0] == 'I';
        auto u16 = [&](size_t at) {
            return little ? LoadLE16(tiff.data() + at) : LoadBE16(tiff.data() + at);
        };
        auto u32 = [&](size_t at) {
            return little ? LoadLE32(tiff.data() + at) : LoadBE32(tiff.data() + at);
        };
        const uint32_t directory = u32(4);
        if (u16(2) != 42 || directory > tiff.size() - 2)
            return kUpright;
        const uint32_t entries = u16(directory);
        for (uint32_t i = 0; i < entries; ++i) {
            const size_t at = directory + 2 + size_t{i} * 12;
            if (at + 12 > tiff.size())
                break;
            if (u16(at) == 0x0112 && u16(at + 2) == 3 && u32(at + 4) >= 1)
                return ValidOrientation(u16(at + 8));
        }
        return kUpright;
    }

    static constexpr int kExifMarker = JPEG_APP0 + 1;
    static constexpr int kIccMarker = JPEG_APP0 + 2;

    // Adobe stores CMYK inverted: each byte is 255 minus the ink.
    void CmykToRgba(uint8_t* row) const {
        const bool inverted = info_.saw_Adobe_marker;
        for (uint32_t x = 0; x < info_.output_width; ++x, row += 4) {
            int c = row[0], m = row[1], y = row[2], k = row[3];
            if (!inverted)
                c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            row[0] = static_cast<uint8_t>((c * k + 127) / 255);
            row[1] = static_cast<uint8_t>((m * k + 127) / 255);
            row[2] = static_cast<uint8_t>((y * k + 127) / 255);
            row[3] = 255;
        }
    }

    ByteView data_;
    ErrorManager errors_;
    jpeg_decompress_struct info_{};
    bool cmyk_ = false;
};

// The IJG quality (1 to 100) whose scaling of the standard luminance table gives this table.
int EstimateQuality(const JQUANT_TBL* table) {
    static constexpr int kStandard[64] = {
        16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
        69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
    if (table == nullptr)
        return 75;
    double sum = 0, standard = 0;
    for (int i = 0; i < 64; ++i) {
        sum += table->quantval[i];
        standard += kStandard[i];
    }
    const double scale = sum * 100.0 / standard;
    const double quality = scale <= 100.0 ? (200.0 - scale) / 2.0 : 5000.0 / scale;
    return std::clamp(static_cast<int>(std::lround(quality)), 1, 100);
}

Result<ImageInfo> ReadInfo(ByteView data, uint32_t index) {
    if (index != 0)
        return Status(err::kParamError, "JPEG holds one image");
    JpegReader reader(data);
    VELL_RETURN_IF_ERROR(reader.ReadHeader());
    const jpeg_decompress_struct& j = reader.Info();
    ImageInfo info;
    const bool turned = SwapsSides(reader.Orientation());
    info.width = turned ? j.image_height : j.image_width;
    info.height = turned ? j.image_width : j.image_height;
    info.depth = j.num_components == 1 ? 40 : j.num_components == 4 ? 32 : 24;
    info.quality = EstimateQuality(j.quant_tbl_ptrs[0]) * kLosslessQuality / 100;
    if (j.saw_JFIF_marker && j.X_density > 0 && j.Y_density > 0 && j.density_unit != 0) {
        const double perInch = j.density_unit == 2 ? 2.54 : 1.0; // 2: dots per centimetre
        info.hRes = (turned ? j.Y_density : j.X_density) * perInch;
        info.vRes = (turned ? j.X_density : j.Y_density) * perInch;
    }
    return info;
}

Result<std::unique_ptr<RowSource>> OpenRows(ByteView data, uint32_t index) {
    if (index != 0)
        return Status(err::kParamError, "JPEG holds one image");
    auto reader = std::make_unique<JpegReader>(data);
    VELL_RETURN_IF_ERROR(reader->ReadHeader());
    VELL_RETURN_IF_ERROR(reader->Start());
    const uint32_t width = reader->Info().output_width, height = reader->Info().output_height;
    const uint16_t orientation = reader->Orientation();
    return OrientRows(std::make_unique<DecoderRows<JpegReader>>(std::move(reader), width, height, false),
                      orientation);
}

Bytes ReadColourProfile(ByteView data, uint32_t index) {
    JpegReader reader(data);
    if (index != 0 || !reader.ReadHeader().ok())
        return {};
    return reader.ColourProfile();
}

// ---- Writing ----

struct JpegSettings {
    int quality; // IJG, 1 to 100
    bool grey;
    bool progressive;
    double hRes, vRes;
    ByteView colourProfile; // written as it is; empty for none
};

// From this quality on, the colour is stored at full resolution (4:4:4) rather than halved each way:
// fine coloured detail and edges would otherwise blur below what the quality asks for.
constexpr int kFullChromaQuality = 90;

// A libjpeg compressor into a memory block of libjpeg's, copied out when done.
class JpegWriter {
public:
    JpegWriter() {
        info_.err = jpeg::jpeg_std_error(&errors_.base);
        errors_.base.error_exit = OnError;
        errors_.base.emit_message = OnMessage;
        jpeg::jpeg_create_compress(&info_);
    }
    ~JpegWriter() {
        jpeg::jpeg_destroy_compress(&info_);
        std::free(buffer_);
    }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    Status Start(uint32_t width, uint32_t height, const JpegSettings& s) {
        const bool started = Guarded(errors_, [&] { Configure(width, height, s); });
        return started ? Status::Ok() : Failed();
    }

    Status WriteRow(const uint8_t* row) {
        JSAMPROW rows[1] = {const_cast<uint8_t*>(row)};
        return Guarded(errors_, [&] { jpeg::jpeg_write_scanlines(&info_, rows, 1); }) ? Status::Ok()
                                                                                      : Failed();
    }

    Result<Bytes> Finish() {
        if (!Guarded(errors_, [&] { jpeg::jpeg_finish_compress(&info_); }))
            return Failed();
        return Bytes(buffer_, buffer_ + size_);
    }

private:
    static Status Failed() { return Status(err::kMemoryFull, "JPEG: the image could not be written"); }

    void Configure(uint32_t width, uint32_t height, const JpegSettings& s) {
        jpeg::jpeg_mem_dest(&info_, &buffer_, &size_);
        info_.image_width = width;
        info_.image_height = height;
        info_.input_components = 4;
        info_.in_color_space = JCS_EXT_RGBA;
        jpeg::jpeg_set_defaults(&info_);
        if (s.grey)
            jpeg::jpeg_set_colorspace(&info_, JCS_GRAYSCALE);
        jpeg::jpeg_set_quality(&info_, s.quality, TRUE);
        if (!s.grey && s.quality >= kFullChromaQuality)
            for (int c = 0; c < info_.num_components; ++c)
                info_.comp_info[c].h_samp_factor = info_.comp_info[c].v_samp_factor = 1;
        if (s.progressive)
            jpeg::jpeg_simple_progression(&info_);
        info_.write_JFIF_header = TRUE;
        info_.density_unit = 1; // dots per inch
        info_.X_density = static_cast<UINT16>(std::clamp(std::lround(s.hRes), 1L, 65535L));
        info_.Y_density = static_cast<UINT16>(std::clamp(std::lround(s.vRes), 1L, 65535L));
        jpeg::jpeg_start_compress(&info_, TRUE);
        if (!s.colourProfile.empty())
            jpeg::jpeg_write_icc_profile(&info_, s.colourProfile.data(),
                                         static_cast<unsigned int>(s.colourProfile.size()));
    }

    ErrorManager errors_;
    jpeg_compress_struct info_{};
    unsigned char* buffer_ = nullptr;
    unsigned long size_ = 0;
};

Result<Bytes> EncodeRows(RowSource& rows, const JpegSettings& settings) {
    JpegWriter writer;
    VELL_RETURN_IF_ERROR(writer.Start(rows.Width(), rows.Height(), settings));
    std::vector<uint8_t> row(size_t{rows.Width()} * 4);
    for (uint32_t y = 0; y < rows.Height(); ++y) {
        VELL_RETURN_IF_ERROR(rows.ReadRow(row.data()));
        if (rows.HasAlpha())
            FlattenRowOnWhite(row.data(), rows.Width());
        VELL_RETURN_IF_ERROR(writer.WriteRow(row.data()));
    }
    return writer.Finish();
}

// The highest quality whose data fits the target; the lowest quality when none does (quality 1 is always
// taken, so the search ends with data).
Result<Bytes> EncodeToTarget(RowSource& rows, JpegSettings settings, int32_t targetBytes) {
    Result<Image> image = ReadImage(rows);
    if (!image)
        return image.status();
    int low = 1, high = 100;
    Result<Bytes> best = Status(err::kParamError);
    while (low <= high) {
        settings.quality = (low + high) / 2;
        auto source = RowsOfBorrowed(*image);
        Result<Bytes> attempt = EncodeRows(*source, settings);
        if (!attempt)
            return attempt;
        if (attempt->size() <= static_cast<uint64_t>(targetBytes) || settings.quality == 1) {
            best = std::move(attempt);
            low = settings.quality + 1;
        } else {
            high = settings.quality - 1;
        }
    }
    return best;
}

constexpr int16_t kDepths[] = {24, 40};
constexpr int32_t kDefaultQuality = kHighQuality;

Result<Bytes> Encode(RowSource& rows, const EncodeOptions& options) {
    constexpr uint32_t kMaxSide = JPEG_MAX_DIMENSION;
    if (rows.Width() > kMaxSide || rows.Height() > kMaxSide)
        return Status(err::kParamError,
                      "JPEG: a picture's sides are at most " + std::to_string(kMaxSide) + " pixels.");
    JpegSettings settings;
    const int32_t quality =
        std::clamp(options.quality.value_or(kDefaultQuality), kMinQuality, kLosslessQuality);
    settings.quality = std::clamp(static_cast<int>(std::lround(quality * 100.0 / kLosslessQuality)), 1, 100);
    settings.grey = ChooseDepth(kDepths, options) == 40;
    settings.progressive = options.interlace.value_or(false);
    settings.hRes = options.hRes;
    settings.vRes = options.vRes;
    settings.colourProfile = ProfileForOutput(options.colourProfile, settings.grey);
    if (options.targetBytes && *options.targetBytes > 0)
        return EncodeToTarget(rows, settings, *options.targetBytes);
    return EncodeRows(rows, settings);
}

// The comment (COM) sections before the first scan, each one item. Fill bytes before a marker are passed
// over; the walk stops at the first byte that is no marker and at a section that runs past the end.
std::vector<TextItem> ReadTextItems(ByteView data) {
    constexpr uint8_t kComment = 0xFE, kStartOfScan = 0xDA, kEndOfImage = 0xD9;
    std::vector<TextItem> items;
    if (!Matches(data))
        return items;
    size_t at = 2;
    while (at < data.size() && data[at] == 0xFF) {
        while (at < data.size() && data[at] == 0xFF)
            ++at;
        if (at >= data.size())
            break;
        const uint8_t marker = data[at++];
        if (marker == kStartOfScan || marker == kEndOfImage || marker == 0x00)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) // no length of their own
            continue;
        if (data.size() - at < 2)
            break;
        const uint16_t length = LoadBE16(data.data() + at);
        if (length < 2 || length > data.size() - at)
            break;
        if (marker == kComment)
            items.push_back({kItemComment, TextItemFromBytes(data.data() + at + 2, length - 2u)});
        at += length;
    }
    return items;
}

} // namespace
} // namespace jpeg_codec

extern const ImageCodec kJpegCodec;
const ImageCodec kJpegCodec = {jpeg_codec::Matches,
                               AfterLoading<&jpeg::Load, &jpeg_codec::ReadInfo>::Call,
                               AfterLoading<&jpeg::Load, &jpeg_codec::OpenRows>::Call,
                               AfterLoading<&jpeg::Load, &jpeg_codec::Encode>::Call,
                               jpeg_codec::kDepths,
                               true,
                               true,
                               false,
                               AfterLoading<&jpeg::Load, &jpeg_codec::ReadTextItems>::Call,
                               AfterLoading<&jpeg::Load, &jpeg_codec::ReadColourProfile>::Call,
                               nullptr};

} // namespace vell::images
