// JPEG 2000 through OpenJPEG: JP2 files and bare codestreams are read (grey, RGB, sYCC, with alpha, any
// precision and subsampling); JP2 files are written, lossless at quality 1024, else with the
// irreversible transform at a compression ratio from the quality or the target size.
#include "base/processors.h"
#include "media/images/image_codec.h"
#include "media/images/memory_file.h"
#include "media/images/openjpeg_library.h"
#include "media/images/palette.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vell::images {
// Each codec's own names, apart from those of the others where files are compiled together.
namespace jpeg2000_codec {
namespace {

// Compared with the first 12 bytes by IsJp2; data shorter than this never matches, and such data
// is opened as a bare codestream when it starts with kCodestreamStart.
constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};
// Passed to opj_stream_create as the size of the stream's buffer, 65536 bytes, for reading and
// writing alike.
constexpr size_t kStreamChunk = 1 << 16;

Status Damaged(const char* what) {
    return Status(err::kBadImageDescription, std::string("JPEG 2000: ") + what);
}

bool IsJp2(ByteView data) {
    return data.size() >= sizeof kJp2Signature &&
           std::memcmp(data.data(), kJp2Signature, sizeof kJp2Signature) == 0;
}
bool IsCodestream(ByteView data) {
    return data.size() >= sizeof kCodestreamStart &&
           std::memcmp(data.data(), kCodestreamStart, sizeof kCodestreamStart) == 0;
}
bool Matches(ByteView data) {
    return IsJp2(data) || IsCodestream(data);
}

// A read that yields no bytes is reported as (OPJ_SIZE_T)-1, the value OpenJPEG takes as the end
// of the stream, so a short file ends decoding rather than looping.
OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user) {
    const size_t done = static_cast<MemoryFile*>(user)->Read(buffer, count);
    return done == 0 ? static_cast<OPJ_SIZE_T>(-1) : done;
}
OPJ_SIZE_T StreamWrite(void* buffer, OPJ_SIZE_T count, void* user) {
    return static_cast<MemoryFile*>(user)->Write(buffer, count);
}
// A backward skip past the start is pinned to position 0: at position 10 a skip of -30 seeks to 0.
// The requested count is answered whenever Seek succeeds, and -1 when it fails.
OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const int64_t target = std::max<int64_t>(0, static_cast<int64_t>(file->Position()) + count);
    return file->Seek(static_cast<uint64_t>(target)) ? count : -1;
}
// Negative positions are refused before the cast, which would otherwise turn them into huge
// offsets.
OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user) {
    return position >= 0 && static_cast<MemoryFile*>(user)->Seek(static_cast<uint64_t>(position));
}
// Installed for info, warnings and errors alike: failures reach the callers only through the
// OpenJPEG calls' return values.
void Quiet(const char*, void*) {}

// Each tile of a codestream is there as at least one tile-part: a start-of-tile segment and a
// start-of-data marker, 14 bytes.
constexpr uint64_t kTileBytes = 14;

// Whether the codestream can hold the tiles its size segment declares. OpenJPEG sets up every tile
// (several hundred bytes each) as it reads the header, before it decodes any: a header of a few bytes
// declaring an image of 1 x 1 tiles would take it hundreds of megabytes and seconds. The size segment
// follows the start of the codestream (in a JP2 file, the first one found); one that cannot be read is
// left to OpenJPEG.
bool HoldsItsTiles(ByteView data) {
    // When no codestream start is found, start is the end of the data, so at equals the size and
    // the length test below answers true.
    const uint8_t* start = std::search(data.data(), data.data() + data.size(), std::begin(kCodestreamStart),
                                       std::end(kCodestreamStart));
    const size_t at = static_cast<size_t>(start - data.data());
    // 40 bytes in all; field(i) then reads the i-th 32-bit big-endian size from byte at + 8
    // onwards.
    constexpr size_t kFields = 4 + 2 + 2 + 8 * 4; // markers, length, capabilities, eight sizes
    if (data.size() - at < kFields)
        return true;
    auto field = [&](size_t index) {
        const uint8_t* p = data.data() + at + 8 + 4 * index;
        return uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
    };
    // Indexes 4 and 5 are the tile size and 6 and 7 the tile origin; indexes 2 and 3 are not
    // needed for the count.
    const uint64_t width = field(0), height = field(1), tileWidth = field(4), tileHeight = field(5),
                   tileLeft = field(6), tileTop = field(7);
    // These cases would divide by zero or make the subtractions below wrap, so they are passed on
    // unchecked.
    if (tileWidth == 0 || tileHeight == 0 || width <= tileLeft || height <= tileTop)
        return true;
    // Tiles across times tiles down, each rounded up: a 1000 x 600 grid of 256 x 256 tiles from
    // origin 0 gives 4 x 3 = 12 tiles, which need at least 168 bytes after the start.
    const uint64_t tiles =
        ((width - tileLeft + tileWidth - 1) / tileWidth) * ((height - tileTop + tileHeight - 1) / tileHeight);
    return tiles <= (data.size() - at) / kTileBytes;
}

// An OpenJPEG codec with its stream over a file in memory.
class Jp2Codec {
public:
    // The stream's user data is the address of this object's own file_, so that member must
    // outlive the stream. When either create call fails the handlers are left unset; Ready() then
    // answers false and the destructor frees whatever was made.
    Jp2Codec(MemoryFile file, bool decode, OPJ_CODEC_FORMAT format) : file_(file) {
        codec_ = decode ? opj::opj_create_decompress(format) : opj::opj_create_compress(format);
        stream_ = opj::opj_stream_create(kStreamChunk, decode ? OPJ_TRUE : OPJ_FALSE);
        if (codec_ == nullptr || stream_ == nullptr)
            return;
        opj::opj_set_info_handler(codec_, Quiet, nullptr);
        opj::opj_set_warning_handler(codec_, Quiet, nullptr);
        opj::opj_set_error_handler(codec_, Quiet, nullptr);
        opj::opj_stream_set_user_data(stream_, &file_, nullptr);
        // Tells OpenJPEG the file's whole length, so the stream can bound reads and seeks.
        opj::opj_stream_set_user_data_length(stream_, file_.Size());
        opj::opj_stream_set_read_function(stream_, StreamRead);
        opj::opj_stream_set_write_function(stream_, StreamWrite);
        opj::opj_stream_set_skip_function(stream_, StreamSkip);
        opj::opj_stream_set_seek_function(stream_, StreamSeek);
    }
    // The image is freed with the codec, so a caller that frees the image itself must first set
    // image() to nullptr.
    ~Jp2Codec() {
        if (image_ != nullptr)
            opj::opj_image_destroy(image_);
        if (stream_ != nullptr)
            opj::opj_stream_destroy(stream_);
        if (codec_ != nullptr)
            opj::opj_destroy_codec(codec_);
    }
    // A copy would hold a stream whose user data points at the original's file_.
    Jp2Codec(const Jp2Codec&) = delete;
    Jp2Codec& operator=(const Jp2Codec&) = delete;

    bool Ready() const { return codec_ != nullptr && stream_ != nullptr; }
    opj_codec_t* codec() { return codec_; }
    opj_stream_t* stream() { return stream_; }
    // Returned by reference so opj_read_header can fill it and Encode can hand the codec an image
    // to own.
    opj_image_t*& image() { return image_; }

private:
    MemoryFile file_;
    opj_codec_t* codec_ = nullptr;
    opj_stream_t* stream_ = nullptr;
    opj_image_t* image_ = nullptr;
};

// The tile count is checked before OpenJPEG sees the header, since reading the header is what sets
// the tiles up. On success the header has been read and image() describes the components, but no
// samples are decoded yet.
std::unique_ptr<Jp2Codec> OpenDecoder(ByteView data, uint32_t index, Status& status) {
    if (index != 0) {
        status = Status(err::kParamError, "JPEG 2000 holds one image");
        return nullptr;
    }
    if (!HoldsItsTiles(data)) {
        status = Damaged("the codestream is too short for its tiles");
        return nullptr;
    }
    auto codec =
        std::make_unique<Jp2Codec>(MemoryFile(data), true, IsJp2(data) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_dparameters_t parameters;
    opj::opj_set_default_decoder_parameters(&parameters);
    if (!codec->Ready() || !opj::opj_setup_decoder(codec->codec(), &parameters) ||
        !opj::opj_read_header(codec->stream(), codec->codec(), &codec->image())) {
        status = Damaged("the header is damaged");
        return nullptr;
    }
    const opj_image_t* image = codec->image();
    // A header may declare no components or an empty area; both are refused here rather than
    // reaching the pixel loops.
    if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0) {
        status = Damaged("the image has no pixels");
        return nullptr;
    }
    // CheckImageSize covers the pixel count alone; the test below also counts components. Three
    // components of half kMaxImagePixels pixels each make 1.5 times the budget and are refused.
    status = CheckImageSize(image->x1 - image->x0, image->y1 - image->y0);
    // OpenJPEG holds every sample as 32 bits: at most kMaxImagePixels samples in all, so the planes stay
    // within 1 GiB.
    if (status.ok() &&
        (image->numcomps > 4 ||
         uint64_t{image->x1 - image->x0} * (image->y1 - image->y0) * image->numcomps > kMaxImagePixels))
        status = Status(err::kMemoryFull, "The image is too large.");
    // On failure the codec is released here and status carries the reason.
    return status.ok() ? std::move(codec) : nullptr;
}

// Which components hold colour and which alpha.
struct Components {
    // Indexes into image.comps; for grey all three hold the one colour component.
    int colour[3] = {0, 0, 0};
    int alpha = -1;
    bool grey = true;
};

// Only the first component marked as alpha is taken as alpha; any later marked one counts as
// colour.
Components Classify(const opj_image_t& image) {
    Components c;
    std::vector<int> colour;
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        if (image.comps[i].alpha != 0 && c.alpha < 0)
            c.alpha = int(i);
        else
            colour.push_back(int(i));
    }
    // Without marked alpha, a second or fourth component is alpha.
    if (c.alpha < 0 && (colour.size() == 2 || colour.size() == 4)) {
        c.alpha = colour.back();
        colour.pop_back();
    }
    c.grey = colour.size() < 3;
    for (int k = 0; k < 3; ++k)
        c.colour[k] = colour.empty() ? 0 : colour[c.grey ? 0 : size_t(k)];
    return c;
}

Result<ImageInfo> ReadInfo(ByteView data, uint32_t index) {
    Status status;
    std::unique_ptr<Jp2Codec> codec = OpenDecoder(data, index, status);
    if (!codec)
        return status;
    const opj_image_t& image = *codec->image();
    const Components c = Classify(image);
    ImageInfo info;
    info.width = image.x1 - image.x0;
    info.height = image.y1 - image.y0;
    info.hasAlpha = c.alpha >= 0;
    // The same three depths as kDepths: 32 with alpha, 40 for grey, 24 for colour.
    info.depth = c.alpha >= 0 ? 32 : c.grey ? 40 : 24;
    // Freed in this branch; when OpenJPEG answers null, quality is simply left unset.
    if (opj_codestream_info_v2_t* cs = opj::opj_get_cstr_info(codec->codec())) {
        // The 9-7 wavelet (filter 0) is lossy; the 5-3 one may be lossless.
        if (cs->m_default_tile_info.tccp_info != nullptr && cs->m_default_tile_info.tccp_info[0].qmfbid == 0)
            info.quality = kHighQuality;
        opj::opj_destroy_cstr_info(&cs);
    }
    return info;
}

// A component's sample at an image position, scaled to 8 bits.
struct Plane {
    const OPJ_INT32* data;
    uint32_t width, height, dx, dy;
    int shift; // precision above 8 bits
    int precision;
    int32_t offset; // added to signed samples
};

// The factors are raised to at least 1 so Sample never divides by zero, and the precision is kept
// within 1 to 31 so every shift below stays in range. A signed 12-bit component gets shift 4 and
// offset 2048.
Plane PlaneOf(const opj_image_comp_t& comp) {
    Plane p{comp.data,
            comp.w,
            comp.h,
            std::max<OPJ_UINT32>(comp.dx, 1),
            std::max<OPJ_UINT32>(comp.dy, 1),
            std::max(0, int(comp.prec) - 8),
            int(std::clamp<OPJ_UINT32>(comp.prec, 1, 31)),
            comp.sgnd ? int32_t(1) << (std::clamp<OPJ_UINT32>(comp.prec, 1, 31) - 1) : 0};
    return p;
}

// Pixel positions are divided by the subsampling factor and held to the last row and column of the
// plane. Worked: a 12-bit value of 4095 gives (4095 + 8) >> 4 = 256, clamped to 255; a 4-bit 7
// gives 7 * 255 / 15 = 119.
inline uint8_t Sample(const Plane& p, uint32_t x, uint32_t y) {
    const uint32_t px = std::min(x / p.dx, p.width - 1), py = std::min(y / p.dy, p.height - 1);
    int64_t v = int64_t{p.data[size_t{py} * p.width + px]} + p.offset;
    if (p.shift > 0)
        v = (v + (int64_t{1} << (p.shift - 1))) >> p.shift;
    else if (p.precision < 8)
        v = v * 255 / ((int64_t{1} << p.precision) - 1);
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

Result<std::unique_ptr<RowSource>> OpenRows(ByteView data, uint32_t index) {
    Status status;
    std::unique_ptr<Jp2Codec> codec = OpenDecoder(data, index, status);
    if (!codec)
        return status;
    // Only the decode below is spread over the threads; the header was already read in
    // OpenDecoder.
    opj::opj_codec_set_threads(codec->codec(), static_cast<int>(UsableProcessors()));
    if (!opj::opj_decode(codec->codec(), codec->stream(), codec->image()) ||
        !opj::opj_end_decompress(codec->codec(), codec->stream()))
        return Damaged("the image data is damaged");
    const opj_image_t& image = *codec->image();
    // Checked before any Sample call, which reads comps[i].data and subtracts 1 from w and h.
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
        if (image.comps[i].data == nullptr || image.comps[i].w == 0 || image.comps[i].h == 0)
            return Damaged("a component has no samples");
    const Components c = Classify(image);
    const uint32_t w = image.x1 - image.x0, h = image.y1 - image.y0;
    Result<Image> out = Image::Create(w, h, c.alpha >= 0);
    if (!out)
        return out.status();
    const Plane r = PlaneOf(image.comps[c.colour[0]]), g = PlaneOf(image.comps[c.colour[1]]),
                b = PlaneOf(image.comps[c.colour[2]]);
    // Built from component 0 when there is no alpha, so PlaneOf always gets a valid component.
    const Plane alpha = PlaneOf(image.comps[std::max(c.alpha, 0)]); // drawn only when there is alpha
    // Grey images are never converted, even when the image is declared YCC.
    const bool ycc =
        !c.grey && (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* p = out->Row(y);
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            int v0 = Sample(r, x, y), v1 = Sample(g, x, y), v2 = Sample(b, x, y);
            // Worked: Y 128, Cb 128, Cr 255 gives red 128 + 1.402 * 127 = 306, clamped to 255,
            // while blue stays 128.
            if (ycc) { // ITU-R BT.601 YCbCr to RGB
                const double cb = v1 - 128.0, cr = v2 - 128.0;
                const double red = v0 + 1.402 * cr, green = v0 - 0.344136 * cb - 0.714136 * cr,
                             blue = v0 + 1.772 * cb;
                v0 = int(std::lround(std::clamp(red, 0.0, 255.0)));
                v1 = int(std::lround(std::clamp(green, 0.0, 255.0)));
                v2 = int(std::lround(std::clamp(blue, 0.0, 255.0)));
            }
            p[0] = uint8_t(v0), p[1] = uint8_t(v1), p[2] = uint8_t(v2);
            p[3] = c.alpha >= 0 ? Sample(alpha, x, y) : 255;
        }
    }
    // The whole image is decoded and converted before the first row is handed out.
    return RowsOf(std::move(*out));
}

// ---- Writing ----

constexpr int16_t kDepths[] = {24, 32, 40};
constexpr int32_t kDefaultQuality = kHighQuality;

Result<Bytes> Encode(RowSource& rows, const EncodeOptions& options) {
    int16_t depth = ChooseDepth(kDepths, options);
    // Rows with alpha force depth 32 unless the caller chose a depth; a chosen 24 or 40 flattens
    // them on white below.
    if (!options.depth && rows.HasAlpha())
        depth = 32;
    const uint32_t w = rows.Width(), h = rows.Height();
    const OPJ_UINT32 count = depth == 32 ? 4 : depth == 24 ? 3 : 1;
    opj_image_cmptparm_t parameters[4];
    std::memset(parameters, 0, sizeof parameters);
    // Each component is full size, neither subsampled nor offset, 8-bit and unsigned.
    for (OPJ_UINT32 i = 0; i < count; ++i)
        parameters[i] = {1, 1, w, h, 0, 0, 8, 8, 0};
    opj_image_t* image =
        opj::opj_image_create(count, parameters, count == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (image == nullptr)
        return Status(err::kMemoryFull);
    Bytes out;
    Jp2Codec codec(MemoryFile(out), false, OPJ_CODEC_JP2);
    // From here the codec owns the image, so every early return below frees it.
    codec.image() = image;
    image->x1 = w;
    image->y1 = h;
    if (count == 4)
        image->comps[3].alpha = 1;
    // Room for one row of four bytes per pixel, whatever the component count.
    std::vector<uint8_t> row(size_t{w} * 4);
    for (uint32_t y = 0; y < h; ++y) {
        VELL_RETURN_IF_ERROR(rows.ReadRow(row.data()));
        if (count != 4 && rows.HasAlpha())
            FlattenRowOnWhite(row.data(), w);
        const size_t at = size_t{y} * w;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &row[4 * size_t{x}];
            if (count == 1) {
                image->comps[0].data[at + x] = Luma(p[0], p[1], p[2]);
                continue;
            }
            // Components 0 to count - 1 take red, green, blue and, with alpha, the fourth byte in
            // that order.
            for (OPJ_UINT32 k = 0; k < count; ++k)
                image->comps[k].data[at + x] = p[k];
        }
    }

    opj_cparameters_t settings;
    opj::opj_set_default_encoder_parameters(&settings);
    const int32_t quality =
        std::clamp(options.quality.value_or(kDefaultQuality), kMinQuality, kLosslessQuality);
    double ratio = 0; // lossless
    // The target size wins over quality. For 1000 x 1000 RGB and 300000 target bytes the ratio is
    // 3000000 / 300000 = 10; a ratio below 1 is raised to 1.
    if (options.targetBytes && *options.targetBytes > 0)
        ratio = std::max(1.0, double(w) * h * count / *options.targetBytes);
    else if (quality < kLosslessQuality)
        ratio = 1.0 + (kLosslessQuality - quality) / 32.0;
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = static_cast<float>(ratio);
    settings.cp_disto_alloc = 1;
    // A ratio of 0 keeps the reversible transform with no rate limit, which is the lossless case.
    settings.irreversible = ratio > 0 ? 1 : 0;
    // Only images with three or four components get the colour transform.
    settings.tcp_mct = count >= 3 ? 1 : 0;
    // Each resolution level halves the smaller side, which must stay at least 1.
    int levels = 1;
    // Worked: a smaller side of 20 gives 10, 5, 2, 1 for shifts 1 to 4 and 0 at shift 5, so 5
    // levels. A 1-pixel side keeps 1 level, and no image gets more than 6.
    while (levels < 6 && (std::min(w, h) >> levels) > 0)
        ++levels;
    settings.numresolution = levels;
    // Every failure in the setup or the encode is reported alike.
    if (!codec.Ready() || !opj::opj_setup_encoder(codec.codec(), &settings, image) ||
        !opj::opj_start_compress(codec.codec(), image, codec.stream()) ||
        !opj::opj_encode(codec.codec(), codec.stream()) ||
        !opj::opj_end_compress(codec.codec(), codec.stream()))
        return Status(err::kMemoryFull, "JPEG 2000: the image could not be written");
    // Detached before it is freed here, so the codec's destructor does not free it a second time.
    codec.image() = nullptr;
    opj::opj_image_destroy(image);
    return out;
}

} // namespace
} // namespace jpeg2000_codec

// Without this declaration the const object would have internal linkage and could not be named
// from other files.
extern const ImageCodec kJpeg2000Codec;
// The three entry points that call OpenJPEG are wrapped with opj::Load; Matches only compares
// bytes and is used bare.
const ImageCodec kJpeg2000Codec = {jpeg2000_codec::Matches,
                                   AfterLoading<&opj::Load, &jpeg2000_codec::ReadInfo>::Call,
                                   AfterLoading<&opj::Load, &jpeg2000_codec::OpenRows>::Call,
                                   AfterLoading<&opj::Load, &jpeg2000_codec::Encode>::Call,
                                   jpeg2000_codec::kDepths,
                                   true,
                                   false,
                                   false,
                                   nullptr,
                                   nullptr,
                                   nullptr};

} // namespace vell::images
