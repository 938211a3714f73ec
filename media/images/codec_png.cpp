// PNG through libpng. Every colour type and bit depth is read (16-bit samples are scaled to 8 bits,
// palettes and grey expanded, transparency kept as alpha); written at 24 bits, 32 bits with alpha, grey
// 1 to 8 bits and indexed 1 to 8 bits with a palette, Adam7-interlaced when interlace is set.
#include "media/images/byte_stream.h"
#include "media/images/colour_profile.h"
#include "media/images/image_codec.h"
#include "media/images/palette.h"
#include "media/images/parallel_deflate.h"
#include "media/images/png_library.h"
#include "media/images/text_items.h"

#include "base/byte_order.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace vell::images {
// Each codec's own names, apart from those of the others where files are compiled together.
namespace png_codec {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// libpng allocates a chunk's declared length before it reads the chunk, and inflates compressed chunks
// up to a limit. A chunk's bytes come from the data, so no block of libpng's may be larger than the data,
// or than a compressed chunk (a colour profile) may inflate to; a larger one is refused, and libpng takes
// that as damage or passes the chunk over.
constexpr size_t kMaxInflatedChunk = size_t{16} << 20;
png_alloc_size_t AllocationLimit(ByteView data) {
    return std::max(data.size(), kMaxInflatedChunk);
}

Status Damaged(const char* what) {
    return Status(err::kBadImageDescription, std::string("PNG: ") + what);
}

bool Matches(ByteView data) {
    return data.size() >= sizeof kSignature && std::memcmp(data.data(), kSignature, sizeof kSignature) == 0;
}

void OnError(png_structp png, png_const_charp) {
    png::png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// Runs libpng calls that may fail: false when libpng reported an error.
template <class Calls>
bool Guarded(png_structp png, Calls&& calls) {
    // png_jmpbuf(png), through the loaded library, called without LoadedFunction: the jump buffer type's
    // alignment attribute would be dropped from its template argument.
    if (setjmp(*png::Loaded().png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf))))
        return false;
    calls();
    return true;
}

struct MemoryInput {
    ByteView data;
    size_t position = 0;
};

png_voidp AllocateWithinLimit(png_structp png, png_alloc_size_t size) {
    const auto* limit = static_cast<const png_alloc_size_t*>(png::png_get_mem_ptr(png));
    return size <= *limit ? std::malloc(size) : nullptr;
}
void FreeAllocation(png_structp, png_voidp block) {
    std::free(block);
}

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* input = static_cast<MemoryInput*>(png::png_get_io_ptr(png));
    if (input->data.size() - input->position < count)
        png::png_error(png, "cut short");
    std::memcpy(out, input->data.data() + input->position, count);
    input->position += count;
}

// A libpng reader on bytes in memory, read up to the image data.
class PngReader {
public:
    explicit PngReader(ByteView data) : input_{data}, allocationLimit_(AllocationLimit(data)) {
        png_ = png::png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning,
                                             &allocationLimit_, AllocateWithinLimit, FreeAllocation);
        if (png_ != nullptr)
            info_ = png::png_create_info_struct(png_);
    }
    ~PngReader() { png::png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Reads the chunks in front of the image data and sets the transforms to 8-bit RGBA.
    Status ReadHeader(bool toRgba) {
        if (png_ == nullptr || info_ == nullptr)
            return Status(err::kMemoryFull);
        const bool read = Guarded(png_, [&] {
            png::png_set_read_fn(png_, &input_, ReadFromMemory);
            png::png_set_user_limits(png_, kMaxImageSide, kMaxImageSide);
            png::png_set_chunk_malloc_max(png_, allocationLimit_);
            png::png_read_info(png_, info_);
        });
        if (!read)
            return Damaged("the header is damaged");
        transparent_ =
            (ColorType() & PNG_COLOR_MASK_ALPHA) != 0 || png::png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
        if (!toRgba)
            return Status::Ok();
        const bool set = Guarded(png_, [&] {
            png::png_set_expand(png_);
            png::png_set_scale_16(png_);
            png::png_set_gray_to_rgb(png_);
            png::png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
            passes_ = png::png_set_interlace_handling(png_);
            png::png_read_update_info(png_, info_);
        });
        return set ? Status::Ok() : Damaged("the header is damaged");
    }

    Status ReadRow(uint8_t* row) {
        if (!Guarded(png_, [&] { png::png_read_row(png_, row, nullptr); }))
            return Damaged("the image data is damaged");
        return Status::Ok();
    }

    Status ReadAll(Image& image) {
        for (int pass = 0; pass < passes_; ++pass)
            for (uint32_t y = 0; y < image.Height(); ++y)
                VELL_RETURN_IF_ERROR(ReadRow(image.Row(y)));
        return Status::Ok();
    }

    // The iCCP chunk's profile; empty without one (or one libpng refused).
    Bytes ColourProfile() const {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png::png_get_iCCP(png_, info_, &name, &compression, &profile, &length) == 0 || profile == nullptr)
            return {};
        return Bytes(profile, profile + length);
    }

    uint32_t Width() const { return png::png_get_image_width(png_, info_); }
    uint32_t Height() const { return png::png_get_image_height(png_, info_); }
    int ColorType() const { return png::png_get_color_type(png_, info_); }
    int BitDepth() const { return png::png_get_bit_depth(png_, info_); }
    bool Interlaced() const { return passes_ > 1; }
    bool HasTransparency() const { return transparent_; }
    // Dots per inch of each axis, when the file says.
    bool Resolution(double& h, double& v) const {
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (png::png_get_pHYs(png_, info_, &x, &y, &unit) == 0 || unit != PNG_RESOLUTION_METER || x == 0 ||
            y == 0)
            return false;
        h = DpiFromDotsPerMetre(x);
        v = DpiFromDotsPerMetre(y);
        return true;
    }

private:
    MemoryInput input_;
    png_alloc_size_t allocationLimit_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    int passes_ = 1;
    bool transparent_ = false;
};

Result<ImageInfo> ReadInfo(ByteView data, uint32_t index) {
    if (index != 0)
        return Status(err::kParamError, "PNG holds one image");
    PngReader reader(data);
    VELL_RETURN_IF_ERROR(reader.ReadHeader(false));
    ImageInfo info;
    info.width = reader.Width();
    info.height = reader.Height();
    VELL_RETURN_IF_ERROR(CheckImageSize(info.width, info.height));
    const int bits = std::min(reader.BitDepth(), 8);
    switch (reader.ColorType()) {
    case PNG_COLOR_TYPE_GRAY:
        info.depth = static_cast<int16_t>(kGreyDepthBase + bits);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        info.depth = static_cast<int16_t>(bits);
        break;
    case PNG_COLOR_TYPE_RGB:
        info.depth = 24;
        break;
    default:
        info.depth = 32;
    }
    info.hasAlpha = reader.HasTransparency();
    reader.Resolution(info.hRes, info.vRes);
    return info;
}

Result<std::unique_ptr<RowSource>> OpenRows(ByteView data, uint32_t index) {
    if (index != 0)
        return Status(err::kParamError, "PNG holds one image");
    auto reader = std::make_unique<PngReader>(data);
    VELL_RETURN_IF_ERROR(reader->ReadHeader(true));
    const bool alpha = reader->HasTransparency();
    VELL_RETURN_IF_ERROR(CheckImageSize(reader->Width(), reader->Height()));
    if (!reader->Interlaced()) {
        const uint32_t width = reader->Width(), height = reader->Height();
        return std::unique_ptr<RowSource>(
            std::make_unique<DecoderRows<PngReader>>(std::move(reader), width, height, alpha));
    }
    // Interlaced rows come in passes over the whole image.
    Result<Image> image = Image::Create(reader->Width(), reader->Height(), alpha);
    if (!image)
        return image.status();
    VELL_RETURN_IF_ERROR(reader->ReadAll(*image));
    return RowsOf(std::move(*image));
}

Bytes ReadColourProfile(ByteView data, uint32_t index) {
    PngReader reader(data);
    if (index != 0 || !reader.ReadHeader(false).ok())
        return {};
    return reader.ColourProfile();
}

// The gAMA, cHRM and sRGB chunks in front of the image data, read as stored: libpng would report the
// gamma and chromaticities an sRGB chunk implies as if the file held them.
ColourDescription ReadColourDescription(ByteView data, uint32_t index) {
    ColourDescription description;
    if (index != 0 || !Matches(data))
        return description;
    for (size_t at = sizeof kSignature; data.size() - at >= 12;) {
        const uint32_t length = LoadBE32(data.data() + at);
        const std::string_view chunk(reinterpret_cast<const char*>(data.data() + at + 4), 4);
        if (length > data.size() - at - 12 || chunk == "IDAT" || chunk == "IEND")
            break;
        const uint8_t* body = data.data() + at + 8;
        if (chunk == "gAMA" && length == 4 && LoadBE32(body) != 0) {
            description.gamma = LoadBE32(body);
        } else if (chunk == "cHRM" && length == 32) {
            std::array<uint32_t, 8> values;
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = LoadBE32(body + 4 * i);
            description.chromaticities = values;
        } else if (chunk == "sRGB" && length == 1 && body[0] <= 3) {
            description.srgbIntent = body[0];
        }
        at += 12 + size_t{length};
    }
    return description;
}

// ---- Writing ----

void WriteToMemory(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<Bytes*>(png::png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
void FlushNothing(png_structp) {}

class PngWriter {
public:
    explicit PngWriter(Bytes& out) {
        png_ = png::png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png_ != nullptr)
            info_ = png::png_create_info_struct(png_);
        if (info_ != nullptr)
            png::png_set_write_fn(png_, &out, WriteToMemory, FlushNothing);
    }
    ~PngWriter() { png::png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    png_structp png() { return png_; }
    png_infop info() { return info_; }
    bool Ready() const { return info_ != nullptr; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// The stored form of one row, from RGBA, for the colour type and depth chosen.
struct RowPacker {
    int colorType;
    int bits; // bits per sample
    const IndexedImage* indexed = nullptr;

    void Pack(const uint8_t* rgba, uint32_t y, uint32_t width, uint8_t* out) const {
        if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
            std::memcpy(out, rgba, size_t{width} * 4);
        } else if (colorType == PNG_COLOR_TYPE_RGB) {
            for (uint32_t x = 0; x < width; ++x, rgba += 4, out += 3)
                out[0] = rgba[0], out[1] = rgba[1], out[2] = rgba[2];
        } else {
            std::memset(out, 0, (size_t{width} * bits + 7) / 8);
            const int perByte = 8 / bits, most = (1 << bits) - 1;
            for (uint32_t x = 0; x < width; ++x, rgba += 4) {
                const int value = colorType == PNG_COLOR_TYPE_PALETTE
                                      ? indexed->indices[size_t{y} * width + x]
                                      : (Luma(rgba[0], rgba[1], rgba[2]) * most + 127) / 255;
                out[x / perByte] |= static_cast<uint8_t>(value << (8 - bits * (int(x % perByte) + 1)));
            }
        }
    }
};

// Appends a chunk: its length, type, data and the CRC of type and data.
void AppendChunk(Bytes& out, const char (&type)[5], ByteView data) {
    uint8_t head[8];
    StoreBigEndian(head, uint32_t(data.size()));
    std::memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, head + 4, 4);
    if (!data.empty()) // zlib takes no data for a request of the initial value
        crc = crc32(crc, data.data(), uInt(data.size()));
    uint8_t tail[4];
    StoreBigEndian(tail, uint32_t(crc));
    out.insert(out.end(), tail, tail + 4);
}

// Rows of `count` as the image data stores them with the average filter, in place: each row (rowBytes)
// after a byte for its filter, `stride` bytes apart; `above` the row before them, null for the first row
// of the image. A filtered byte is the byte less the mean of the byte a pixel to its left and the byte
// above it; the rows are filtered from the last, so that the row above is still as it was.
void FilterAverage(const uint8_t* above, uint8_t* rows, size_t count, size_t rowBytes, size_t pixelBytes) {
    const size_t stride = rowBytes + 1;
    std::vector<uint8_t> filtered(rowBytes);
    for (size_t r = count; r-- > 0;) {
        uint8_t* row = rows + r * stride + 1;
        const uint8_t* up = r == 0 ? above : row - stride;
        if (up == nullptr) {
            std::copy(row, row + pixelBytes, filtered.begin());
            for (size_t i = pixelBytes; i < rowBytes; ++i)
                filtered[i] = uint8_t(row[i] - (row[i - pixelBytes] >> 1));
        } else {
            for (size_t i = 0; i < pixelBytes; ++i)
                filtered[i] = uint8_t(row[i] - (up[i] >> 1));
            for (size_t i = pixelBytes; i < rowBytes; ++i)
                filtered[i] = uint8_t(row[i] - ((row[i - pixelBytes] + up[i]) >> 1));
        }
        row[-1] = PNG_FILTER_VALUE_AVG;
        std::memcpy(row, filtered.data(), rowBytes);
    }
}

// How many rows of rowBytes a band of the image data holds: enough bands to keep the processors of a large
// machine busy, each large enough that its framing costs next to nothing. The bands follow the image alone,
// never the processors, so that an image is written to the same bytes on every machine.
uint32_t RowsPerBand(size_t rowBytes, uint32_t height) {
    constexpr size_t kLeast = size_t{256} << 10, kMost = size_t{2} << 20, kBands = 32;
    const size_t total = rowBytes * height;
    const size_t bytes = std::clamp(total / kBands, kLeast, kMost);
    return uint32_t(std::clamp<size_t>(bytes / rowBytes, 1, height));
}

// How many bands are compressed at once: an eighth of them, so that the bands in flight (their rows, their
// compressed bytes and zlib's state) hold about an eighth of the image's data beside what the image is
// read from, and at least four, which keep up with the rows as they are read and packed.
unsigned BandsAtOnce(uint32_t rowsPerBand, uint32_t height) {
    const uint32_t bands = (height + rowsPerBand - 1) / rowsPerBand;
    return std::max(4u, bands / 8);
}

// The image data of 8-bit RGB or RGBA rows without interlacing, and the end: the rows filtered with the
// average filter and deflated run-length in bands on several threads, while the rows of later bands are
// read and packed here.
Status WriteRowsInBands(RowSource& rows, const RowPacker& packer, bool flatten, Bytes& out,
                        MemoryFileWriter* into) {
    const uint32_t w = rows.Width(), h = rows.Height();
    const size_t pixelBytes = packer.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    const size_t rowBytes = size_t{w} * pixelBytes;
    const uint32_t rowsPerBand = RowsPerBand(rowBytes, h);
    ParallelDeflate deflate(Z_DEFAULT_COMPRESSION, Z_RLE, BandsAtOnce(rowsPerBand, h),
                            [&out, into](ByteView piece) {
                                AppendChunk(out, "IDAT", piece);
                                return HandOnPiece(out, into);
                            });
    const Status failed(err::kMemoryFull, "PNG: the image could not be written");
    const size_t stride = rowBytes + 1;
    std::vector<uint8_t> rgba(size_t{w} * 4), above;
    for (uint32_t y = 0; y < h;) {
        const uint32_t count = std::min(rowsPerBand, h - y);
        BandBytes band;
        try {
            band = deflate.Buffer(size_t{count} * stride);
        } catch (const std::bad_alloc&) {
            return failed;
        }
        for (uint32_t r = 0; r < count; ++r, ++y) {
            VELL_RETURN_IF_ERROR(rows.ReadRow(rgba.data()));
            if (flatten)
                FlattenRowOnWhite(rgba.data(), w);
            packer.Pack(rgba.data(), y, w, band.data.get() + size_t{r} * stride + 1);
        }
        // The band's last row as it is, for filtering the next band's first row.
        const uint8_t* last = band.data.get() + size_t{count - 1} * stride + 1;
        std::vector<uint8_t> next(last, last + rowBytes);
        const bool added = deflate.Add(std::move(band), [above = std::move(above), count, rowBytes,
                                                         pixelBytes](BandBytes& b) {
            FilterAverage(above.empty() ? nullptr : above.data(), b.data.get(), count, rowBytes, pixelBytes);
        });
        if (!added)
            return failed;
        above = std::move(next);
    }
    if (!deflate.Finish())
        return failed;
    AppendChunk(out, "IEND", {});
    return Status::Ok();
}

constexpr int16_t kDepths[] = {24, 32, 8, 4, 2, 1, 40, 36, 34, 33};
// The chunks around the image data: the header, the resolution, a palette with its transparency.
constexpr size_t kHeaderRoom = 4096;

Result<Bytes> Encode(RowSource& rows, const EncodeOptions& options) {
    int16_t depth = ChooseDepth(kDepths, options);
    if (!options.depth && rows.HasAlpha())
        depth = 32;
    const bool interlace = options.interlace.value_or(false);
    const uint32_t w = rows.Width(), h = rows.Height();

    // Palettes and interlacing need the whole image; the other forms stream row by row.
    Image whole;
    if (IsIndexedDepth(depth) || interlace) {
        Result<Image> image = ReadImage(rows);
        if (!image)
            return image.status();
        whole = std::move(*image);
    }
    IndexedImage indexed;
    RowPacker packer{PNG_COLOR_TYPE_RGB, 8};
    if (depth == 32) {
        packer.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    } else if (IsGreyDepth(depth)) {
        packer = {PNG_COLOR_TYPE_GRAY, depth - kGreyDepthBase};
    } else if (IsIndexedDepth(depth)) {
        Result<IndexedImage> q = Quantize(whole, 1u << depth, whole.HasAlpha());
        if (!q)
            return q.status();
        indexed = std::move(*q);
        packer = {PNG_COLOR_TYPE_PALETTE, depth, &indexed};
    }

    const ByteView profile = ProfileForOutput(options.colourProfile, packer.colorType == PNG_COLOR_TYPE_GRAY);
    std::vector<png_color> colours;
    std::vector<png_byte> paletteAlpha;
    for (const Rgba& c : indexed.palette)
        colours.push_back({c.r, c.g, c.b});
    if (indexed.transparentIndex >= 0) {
        paletteAlpha.assign(indexed.palette.size(), 255);
        paletteAlpha[indexed.transparentIndex] = 0;
    }
    std::vector<uint8_t> rgba(size_t{w} * 4), packed(size_t{w} * 4 + 1);
    const bool flatten = depth != 32 && rows.HasAlpha() && packer.colorType != PNG_COLOR_TYPE_PALETTE;
    const bool photograph = packer.bits == 8 && packer.colorType != PNG_COLOR_TYPE_PALETTE;
    // Colour photographs, the common large images, are deflated on several threads.
    const bool rowsInBands = photograph && packer.colorType != PNG_COLOR_TYPE_GRAY && !interlace;

    // Room for the rows stored as they are, with the chunk and block framing: the data is not moved while
    // it grows, and only the pages written are taken. Without that much address space it grows as usual.
    // Data streamed into a file needs room for a piece only: a band's chunk, which may be larger, grows it
    // once, and it keeps that room as its pieces are handed on.
    MemoryFileWriter* const into = options.streamInto;
    const size_t room = packed.size() * h / 256 * 257 + kHeaderRoom;
    Bytes out;
    try {
        out.reserve(into != nullptr ? std::min(room, kStreamedPiece) : room);
    } catch (const std::bad_alloc&) {
    }
    PngWriter writer(out);
    if (!writer.Ready())
        return Status(err::kMemoryFull);
    png_structp png = writer.png();
    png_infop info = writer.info();
    const Status failed(err::kMemoryFull, "PNG: the image could not be written");
    const bool started = Guarded(png, [&] {
        png::png_set_IHDR(png, info, w, h, packer.bits, packer.colorType,
                          interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                          PNG_FILTER_TYPE_DEFAULT);
        png::png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(DotsPerMetreFromDpi(options.hRes))),
                          static_cast<png_uint_32>(std::lround(DotsPerMetreFromDpi(options.vRes))),
                          PNG_RESOLUTION_METER);
        if (!colours.empty())
            png::png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        if (!paletteAlpha.empty())
            png::png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
        // A profile or colour chunk libpng finds fault with is left out rather than failing the image.
        png::png_set_benign_errors(png, 1);
        const ColourDescription& described = options.colourDescription;
        if (described.gamma)
            png::png_set_gAMA_fixed(png, info, png_fixed_point(*described.gamma));
        // Chromaticities describe the colours of colour pixels only.
        if (described.chromaticities && packer.colorType != PNG_COLOR_TYPE_GRAY) {
            const auto& c = *described.chromaticities;
            png::png_set_cHRM_fixed(png, info, png_fixed_point(c[0]), png_fixed_point(c[1]),
                                    png_fixed_point(c[2]), png_fixed_point(c[3]), png_fixed_point(c[4]),
                                    png_fixed_point(c[5]), png_fixed_point(c[6]), png_fixed_point(c[7]));
        }
        if (described.srgbIntent)
            png::png_set_sRGB(png, info, *described.srgbIntent);
        if (!profile.empty()) {
            png::png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                              static_cast<png_uint_32>(profile.size()));
        }
        if (photograph) {
            // Photographs: the average filter with run-length deflate is several times faster than
            // adaptive filtering with full deflate, and about as small.
            png::png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_AVG);
            png::png_set_compression_strategy(png, Z_RLE);
        }
        png::png_write_info(png, info);
    });
    if (!started)
        return failed;
    if (rowsInBands) {
        VELL_RETURN_IF_ERROR(WriteRowsInBands(rows, packer, flatten, out, into));
        return out;
    }
    const int passes = interlace ? PNG_INTERLACE_ADAM7_PASSES : 1;
    if (interlace && !Guarded(png, [&] { png::png_set_interlace_handling(png); }))
        return failed;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < h; ++y) {
            if (whole.Pixels() != nullptr)
                std::memcpy(rgba.data(), whole.Row(y), rgba.size());
            else
                VELL_RETURN_IF_ERROR(rows.ReadRow(rgba.data()));
            if (flatten)
                FlattenRowOnWhite(rgba.data(), w);
            packer.Pack(rgba.data(), y, w, packed.data());
            if (!Guarded(png, [&] { png::png_write_row(png, packed.data()); }) || !HandOnPiece(out, into))
                return failed;
        }
    }
    if (!Guarded(png, [&] { png::png_write_end(png, info); }))
        return failed;
    return out;
}

// A compressed text's bytes, inflated up to kMaxTextItemBytes; none when they are damaged.
std::optional<std::string> Inflate(ByteView compressed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    std::string text(kMaxTextItemBytes, '\0');
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = static_cast<uInt>(text.size());
    const int status = inflate(&stream, Z_FINISH);
    text.resize(stream.total_out);
    inflateEnd(&stream);
    // A text longer than the limit stops with its output full: it is kept, cut.
    if (status != Z_STREAM_END && !(status == Z_BUF_ERROR && stream.avail_out == 0))
        return std::nullopt;
    return text;
}

// The bytes of a chunk up to its next NUL and the rest after it; none without a NUL.
std::optional<std::pair<std::string_view, ByteView>> SplitAtNul(ByteView bytes) {
    const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    if (nul == bytes.end())
        return std::nullopt;
    const auto length = static_cast<size_t>(nul - bytes.begin());
    return std::pair{std::string_view(reinterpret_cast<const char*>(bytes.data()), length),
                     bytes.subspan(length + 1)};
}

// A tEXt, zTXt or iTXt chunk: keyword, NUL, then the text (zTXt: a method byte and deflated text; iTXt:
// compression flag, method, language, NUL, translated keyword, NUL, UTF-8 text deflated or not).
std::optional<TextItem> ReadTextChunk(std::string_view chunk, ByteView body) {
    const auto keyword = SplitAtNul(body);
    if (!keyword)
        return std::nullopt;
    const std::optional<FourCC> type = TextItemTypeForKeyword(keyword->first);
    if (!type)
        return std::nullopt;
    ByteView rest = keyword->second;
    TextItem item{*type, {}};
    bool compressed = chunk == "zTXt";
    if (chunk == "zTXt") {
        if (rest.empty() || rest[0] != 0)
            return std::nullopt;
        rest = rest.subspan(1);
    } else if (chunk == "iTXt") {
        if (rest.size() < 2 || rest[0] > 1 || (rest[0] == 1 && rest[1] != 0))
            return std::nullopt;
        compressed = rest[0] == 1;
        const auto language = SplitAtNul(rest.subspan(2));
        const auto translated = language ? SplitAtNul(language->second) : std::nullopt;
        if (!translated)
            return std::nullopt;
        rest = translated->second;
    }
    if (!compressed) {
        item.text = TextItemFromBytes(rest.data(), rest.size());
        return item;
    }
    std::optional<std::string> text = Inflate(rest);
    if (!text)
        return std::nullopt;
    item.text = TextItemFromBytes(reinterpret_cast<const uint8_t*>(text->data()), text->size());
    return item;
}

// Walks the chunks, wherever they are (text chunks often follow the image data), up to IEND or the
// first chunk that runs past the end.
std::vector<TextItem> ReadTextItems(ByteView data) {
    std::vector<TextItem> items;
    if (!Matches(data))
        return items;
    size_t at = sizeof kSignature;
    while (data.size() - at >= 12) {
        const uint32_t length = LoadBE32(data.data() + at);
        const std::string_view chunk(reinterpret_cast<const char*>(data.data() + at + 4), 4);
        if (length > data.size() - at - 12 || chunk == "IEND")
            break;
        if (chunk == "tEXt" || chunk == "zTXt" || chunk == "iTXt")
            if (std::optional<TextItem> item = ReadTextChunk(chunk, data.subspan(at + 8, length)))
                items.push_back(std::move(*item));
        at += 12 + size_t{length};
    }
    return items;
}

} // namespace
} // namespace png_codec

extern const ImageCodec kPngCodec;
const ImageCodec kPngCodec = {png_codec::Matches,
                              AfterLoading<&png::Load, &png_codec::ReadInfo>::Call,
                              AfterLoading<&png::Load, &png_codec::OpenRows>::Call,
                              AfterLoading<&png::Load, &png_codec::Encode>::Call,
                              png_codec::kDepths,
                              false,
                              true,
                              false,
                              AfterLoading<&png::Load, &png_codec::ReadTextItems>::Call,
                              AfterLoading<&png::Load, &png_codec::ReadColourProfile>::Call,
                              AfterLoading<&png::Load, &png_codec::ReadColourDescription>::Call};

} // namespace vell::images
