// BMP, the Windows and OS/2 bitmap file: our own reader and writer. Reads 1, 4 and 8 bits with a
// palette (also run-length coded: RLE8, RLE4), 16, 24 and 32 bits (with bit fields and alpha), rows
// bottom-up or top-down. Writes 24 bits, 32 bits with alpha, 16 bits (5-5-5) and 1, 4 and 8 bits with a
// palette, run-length coded at 4 and 8 bits when packBits is set.
#include "media/images/byte_stream.h"
#include "media/images/image_codec.h"
#include "media/images/palette.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace vell::images {
// Each codec's own names, apart from those of the others where files are compiled together.
namespace bmp_codec {
namespace {

// The fixed 14-byte file header: "BM", file size, reserved, pixel data offset.
constexpr size_t kFileHeaderSize = 14;
// The OS/2 core header: 16-bit unsigned sides and no compression, resolution or colour count.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
// The V4 header, which the writer uses for 32 bits: the 40-byte fields, four masks, a colour space
// and 48 bytes of zeros.
constexpr uint32_t kV4HeaderSize = 108;
// Compression codes as stored in the header; all other values are refused.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Every structural fault is reported as kBadImageDescription with a "BMP: " prefix.
Status Damaged(const char* what) {
    return Status(err::kBadImageDescription, std::string("BMP: ") + what);
}

// One channel of a bit-field pixel: its mask's shift and width.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // The shift is the mask's trailing zero count and the width is its set bits, so 0x03E0 gives
    // shift 5 and 5 bits.
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            bits = std::popcount(m >> shift);
        }
    }
    // A channel without a mask reads as 255, so a missing alpha mask means opaque.
    uint8_t Extract(uint32_t pixel) const {
        if (bits == 0)
            return 255;
        uint32_t v = (pixel & mask) >> shift;
        // Channels of 8 bits or more keep only their top 8 bits.
        if (bits >= 8)
            return static_cast<uint8_t>(v >> (bits - 8));
        // Repeat the bits to fill the byte, so that all ones become 255.
        uint32_t wide = 0;
        // For 5 bits and v = 31 the loop places v at bit 3 (11111000) and then v >> 2 (00111),
        // which gives 255. The value v = 16 gives 10000100, or 132. The loop stops once `at` falls
        // to -bits.
        for (int at = 8 - bits; at > -bits; at -= bits)
            wide |= at >= 0 ? v << at : v >> -at;
        return static_cast<uint8_t>(wide);
    }
};

// Everything a decode needs, taken from the file header, the DIB header, the masks and the
// palette.
struct BmpHeader {
    uint32_t dataOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Set when the stored height is negative.
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = kRgb;
    // 72 dpi unless the file gives both resolutions as positive.
    double hRes = 72.0;
    double vRes = 72.0;
    std::vector<Rgba> palette;
    std::array<Channel, 4> channels; // red, green, blue, alpha
    bool hasAlpha = false;
    size_t stride = 0;     // bytes per stored row
    size_t pixelBytes = 0; // bytes of a row that hold pixels
};

// Needs "BM" and the DIB header size field at byte 14. That size must be the 12-byte core size or
// lie between 16 and 124.
bool Matches(ByteView data) {
    if (data.size() < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M')
        return false;
    const uint32_t headerSize = LoadLE32(data.data() + kFileHeaderSize);
    return headerSize == kCoreHeaderSize || (headerSize >= 16 && headerSize <= 124);
}

Result<BmpHeader> ParseHeader(ByteView data) {
    if (!Matches(data))
        return Damaged("not a bitmap file");
    // The pixel data offset sits at byte 10 and the DIB header size follows it at byte 14.
    ByteReader in(data, 10);
    BmpHeader h;
    h.dataOffset = in.LE32();
    const uint32_t headerSize = in.LE32();
    const bool core = headerSize == kCoreHeaderSize;
    int64_t width = 0, height = 0;
    uint32_t colorsUsed = 0;
    if (core) {
        width = in.LE16();
        height = in.LE16();
        // Skips the planes field in both header kinds.
        in.Skip(2);
        h.bitCount = in.LE16();
    } else {
        width = in.LES32();
        height = in.LES32();
        in.Skip(2);
        h.bitCount = in.LE16();
        h.compression = in.LE32();
        // Skips the stored image size, which is never trusted; the stride is computed instead.
        in.Skip(4);
        const int32_t xPerMetre = in.LES32(), yPerMetre = in.LES32();
        if (xPerMetre > 0 && yPerMetre > 0) {
            h.hRes = DpiFromDotsPerMetre(xPerMetre);
            h.vRes = DpiFromDotsPerMetre(yPerMetre);
        }
        // The colour count lies at bytes 32 to 36 of the DIB header, so shorter headers have none.
        colorsUsed = headerSize >= 36 ? in.LE32() : 0;
    }
    // A short read only yields zeros, so one check after all the reads is enough.
    if (in.Overrun())
        return Damaged("the header is cut short");
    if (height < 0) {
        h.topDown = true;
        height = -height;
    }
    // A zero side, such as a width field set to 0, is refused here.
    if (width <= 0 || height <= 0)
        return Damaged("the image has no pixels");
    // Sides too large are refused; the tests expect kMemoryFull for a width of 70000.
    VELL_RETURN_IF_ERROR(CheckImageSize(uint64_t(width), uint64_t(height)));
    h.width = static_cast<uint32_t>(width);
    h.height = static_cast<uint32_t>(height);

    const uint16_t b = h.bitCount;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        return Damaged("unknown bit count");
    const bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    // RLE8 only at 8 bits, RLE4 only at 4, and bit fields only at 16 or 32 bits. Headers between
    // the core and info sizes must be uncompressed.
    const bool supported = h.compression == kRgb || (h.compression == kRle8 && b == 8) ||
                           (h.compression == kRle4 && b == 4) || (fields && (b == 16 || b == 32));
    if (!supported || (headerSize > kCoreHeaderSize && headerSize < kInfoHeaderSize && h.compression != kRgb))
        return Status(err::kFeatureUnsupported, "BMP: this compression is not supported");
    // Run-length data is decoded bottom row first, so a negative height is refused for it.
    if (h.topDown && (h.compression == kRle8 || h.compression == kRle4))
        return Damaged("run-length rows cannot be top-down");

    // The palette, or masks that lie outside the header, start right after the DIB header.
    size_t tableAt = kFileHeaderSize + headerSize;
    std::array<uint32_t, 4> masks{};
    if (fields) {
        // The masks sit in a header of 52 bytes or more, else right behind a 40-byte header.
        const size_t maskCount = h.compression == kAlphaBitFields || headerSize >= 56 ? 4 : 3;
        // Headers of 52 bytes or more hold the masks themselves at file offset 54; shorter ones
        // have them after the header.
        ByteReader m(data, headerSize >= 52 ? kFileHeaderSize + 40 : tableAt);
        for (size_t i = 0; i < maskCount; ++i)
            masks[i] = m.LE32();
        if (m.Overrun())
            return Damaged("the bit fields are cut short");
        // Masks stored after the header push the palette back by 12 or 16 bytes.
        if (headerSize < 52)
            tableAt += 4 * (h.compression == kAlphaBitFields ? 4 : 3);
    } else if (b == 16) {
        // Without bit fields, 16 bits means 5-5-5 and 32 bits means 8-8-8 with the top byte
        // unused.
        masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (b == 32) {
        masks = {0xFF0000, 0xFF00, 0xFF, 0};
    }
    for (size_t i = 0; i < 4; ++i)
        h.channels[i] = Channel(masks[i]);
    // Alpha is reported only for bit-field files with a non-zero alpha mask, so plain 32-bit files
    // read as opaque.
    h.hasAlpha = fields && masks[3] != 0;

    if (b <= 8) {
        // Core palettes store blue, green, red; the others add a fourth, skipped byte.
        const size_t entrySize = core ? 3 : 4;
        // A colour count below 2^b is used, so 200 at 8 bits gives 200 entries while 0 gives 256.
        size_t count = colorsUsed != 0 && colorsUsed < (1u << b) ? colorsUsed : size_t{1} << b;
        // Some writers keep fewer entries than the bit count allows: take what lies before the pixels.
        if (h.dataOffset > tableAt)
            count = std::min(count, (h.dataOffset - tableAt) / entrySize);
        ByteReader p(data, tableAt);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t blue = p.U8(), green = p.U8(), red = p.U8();
            if (!core)
                p.Skip(1);
            h.palette.push_back({red, green, blue, 255});
        }
        // A palette with no whole entry, or one cut by the file's end, is refused.
        if (p.Overrun() || h.palette.empty())
            return Damaged("the palette is cut short");
    }
    // Rows are padded to 4 bytes: 37 pixels at 24 bits take 888 bits, so a stride of 112 bytes
    // with 111 pixel bytes.
    h.stride = (size_t{h.width} * b + 31) / 32 * 4;
    h.pixelBytes = (size_t{h.width} * b + 7) / 8;
    // Only the start of the pixel data is checked here; each row is checked when it is read.
    if (h.dataOffset >= data.size())
        return Damaged("no pixel data");
    return h;
}

// Only the header is parsed, so a file with cut pixel data still yields its info.
Result<ImageInfo> ReadInfo(ByteView data, uint32_t index) {
    if (index != 0)
        return Status(err::kParamError, "BMP holds one image");
    Result<BmpHeader> h = ParseHeader(data);
    if (!h)
        return h.status();
    ImageInfo info;
    info.width = h->width;
    info.height = h->height;
    // The depth reported is the stored bit count, whatever the compression.
    info.depth = static_cast<int16_t>(h->bitCount);
    info.hRes = h->hRes;
    info.vRes = h->vRes;
    info.hasAlpha = h->hasAlpha;
    return info;
}

// Indices past the palette decode as opaque black instead of failing.
Rgba PaletteColour(const BmpHeader& h, uint32_t index) {
    return index < h.palette.size() ? h.palette[index] : Rgba{0, 0, 0, 255};
}

// One stored row of uncompressed pixels into RGBA.
void ConvertRow(const BmpHeader& h, const uint8_t* in, uint8_t* out) {
    const uint32_t w = h.width;
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8: {
        const int bits = h.bitCount, perByte = 8 / bits, mask = (1 << bits) - 1;
        for (uint32_t x = 0; x < w; ++x, out += 4) {
            // Pixels fill a byte from its high bits: at 4 bits x = 0 shifts by 4 and x = 1 by 0,
            // and at 1 bit x = 0 shifts by 7.
            const int shift = 8 - bits * (int(x % perByte) + 1);
            const Rgba c = PaletteColour(h, (in[x / perByte] >> shift) & mask);
            out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = 255;
        }
        break;
    }
    case 24:
        // Stored pixels are blue, green, red.
        for (uint32_t x = 0; x < w; ++x, in += 3, out += 4)
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
        break;
    // 16- and 32-bit pixels go through the masks, whether they were read from the file or are the
    // defaults.
    default: {
        const bool wide = h.bitCount == 32;
        const auto& ch = h.channels;
        for (uint32_t x = 0; x < w; ++x, out += 4) {
            const uint32_t pixel = wide ? LoadLE32(in + 4 * size_t{x}) : LoadLE16(in + 2 * size_t{x});
            out[0] = ch[0].Extract(pixel), out[1] = ch[1].Extract(pixel), out[2] = ch[2].Extract(pixel);
            out[3] = h.hasAlpha ? ch[3].Extract(pixel) : 255;
        }
    }
    }
}

// Decodes uncompressed rows lazily, one per ReadRow call, from the borrowed file bytes.
class BmpRows final : public RowSource {
public:
    BmpRows(ByteView data, BmpHeader header)
        : RowSource(header.width, header.height, header.hasAlpha), data_(data), h_(std::move(header)) {}

    Status ReadRow(uint8_t* row) override {
        if (next_ >= h_.height)
            return Status(err::kEndOfFile);
        // Output row `next_` is stored row height - 1 - next_ in a bottom-up file.
        const uint32_t stored = h_.topDown ? next_ : h_.height - 1 - next_;
        const size_t at = h_.dataOffset + size_t{stored} * h_.stride;
        // Tested in this order so that the subtraction cannot wrap. A file cut inside the pixels
        // fails only at the first missing row.
        if (at > data_.size() || data_.size() - at < h_.pixelBytes)
            return Damaged("the pixel data is cut short");
        ConvertRow(h_, data_.data() + at, row);
        ++next_;
        return Status::Ok();
    }

private:
    ByteView data_;
    BmpHeader h_;
    uint32_t next_ = 0;
};

// Decodes RLE8 or RLE4 data into palette indices, row 0 at the bottom; skipped pixels keep index 0.
Result<std::vector<uint8_t>> DecodeRunLength(ByteView data, const BmpHeader& h) {
    std::vector<uint8_t> indices;
    try {
        indices.assign(size_t{h.width} * h.height, 0);
    } catch (const std::bad_alloc&) {
        // An image too large to allocate is reported as kMemoryFull rather than thrown.
        return Status(err::kMemoryFull);
    }
    const bool four = h.compression == kRle4;
    ByteReader in(data, h.dataOffset);
    uint32_t x = 0, y = 0;
    // Pixels that land outside the image are dropped, but x still advances, so later pixels in the
    // row stay clipped.
    auto put = [&](uint8_t value) {
        if (x < h.width && y < h.height)
            indices[size_t{y} * h.width + x] = value;
        ++x;
    };
    while (y < h.height) {
        // Every command is a pair of bytes: a count, then a value or an escape code.
        const uint8_t count = in.U8(), value = in.U8();
        // Data that ends before the last row, or before an end-of-bitmap code, is refused.
        if (in.Overrun())
            return Damaged("the run-length data is cut short");
        if (count > 0) {
            // An encoded run; at 4 bits it alternates the high and low nibble of `value`.
            for (uint32_t i = 0; i < count; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
        } else if (value == 0) { // end of row
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // move right and up
            x += in.U8();
            y += in.U8();
        } else { // `value` pixels stored as they are, padded to a 16-bit boundary
            // Absolute mode: at 4 bits, 5 pixels take 3 bytes. An odd byte count is followed by
            // one pad byte.
            const size_t bytes = four ? (value + 1u) / 2 : value;
            ByteView run = in.Take(bytes);
            if (run.size() != bytes)
                return Damaged("the run-length data is cut short");
            for (uint32_t i = 0; i < value; ++i)
                put(four ? (i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 15) : run[i]);
            if (bytes % 2 != 0)
                in.Skip(1);
        }
    }
    return indices;
}

// Uncompressed files stream rows from the file bytes. Run-length files are decoded, turned into
// colours and served from a whole image.
Result<std::unique_ptr<RowSource>> OpenRows(ByteView data, uint32_t index) {
    if (index != 0)
        return Status(err::kParamError, "BMP holds one image");
    Result<BmpHeader> h = ParseHeader(data);
    if (!h)
        return h.status();
    if (h->compression != kRle8 && h->compression != kRle4)
        return std::unique_ptr<RowSource>(std::make_unique<BmpRows>(data, std::move(*h)));
    Result<std::vector<uint8_t>> indices = DecodeRunLength(data, *h);
    if (!indices)
        return indices.status();
    Result<Image> image = Image::Create(h->width, h->height);
    if (!image)
        return image.status();
    for (uint32_t y = 0; y < h->height; ++y) {
        // Index row 0 is the bottom of the image, so output row y reads index row height - 1 - y.
        const uint8_t* in = indices->data() + size_t{h->height - 1 - y} * h->width;
        uint8_t* out = image->Row(y);
        for (uint32_t x = 0; x < h->width; ++x, out += 4) {
            const Rgba c = PaletteColour(*h, in[x]);
            out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = 255;
        }
    }
    return RowsOf(std::move(*image));
}

// ---- Writing ----

void RunLengthRow(const uint8_t* row, uint32_t width, bool four, ByteWriter& out) {
    uint32_t x = 0;
    while (x < width) {
        uint32_t run = 1;
        // Runs are capped at 255 because the count is one byte.
        while (x + run < width && run < 255 && row[x + run] == row[x])
            ++run;
        // Runs of three or more are coded as runs, and so is any tail of fewer than three pixels.
        if (run >= 3 || width - x < 3) {
            out.U8(static_cast<uint8_t>(run));
            // At 4 bits, the index is repeated in both nibbles so that every pixel of the run
            // decodes alike.
            out.U8(four ? static_cast<uint8_t>(row[x] << 4 | row[x]) : row[x]);
            x += run;
            continue;
        }
        // A stretch without runs of three, stored as it is.
        uint32_t end = x;
        while (end < width && end - x < 255) {
            if (end + 2 < width && row[end] == row[end + 1] && row[end] == row[end + 2])
                break;
            ++end;
        }
        const uint32_t count = end - x;
        // Absolute mode needs at least 3 pixels, since counts 0 to 2 after a zero byte are
        // escapes. Shorter stretches are written as runs of one.
        if (count < 3) {
            for (uint32_t i = 0; i < count; ++i, ++x) {
                out.U8(1);
                out.U8(four ? static_cast<uint8_t>(row[x] << 4) : row[x]);
            }
            continue;
        }
        out.U8(0);
        out.U8(static_cast<uint8_t>(count));
        size_t written = 0;
        // At 4 bits, two pixels go in each byte, and an odd last pixel leaves the low nibble 0.
        for (uint32_t i = 0; i < count; i += four ? 2 : 1, ++written) {
            if (four)
                out.U8(static_cast<uint8_t>(row[x + i] << 4 | (i + 1 < count ? row[x + i + 1] : 0)));
            else
                out.U8(row[x + i]);
        }
        // Pads the stretch to an even number of bytes, matching the decoder's skip.
        if (written % 2 != 0)
            out.U8(0);
        x = end;
    }
    out.U8(0);
    out.U8(0);
}

// The header choices that WriteHeaders needs.
struct Layout {
    uint16_t bitCount;
    uint32_t compression;
    uint32_t headerSize;
    size_t paletteEntries;
};

// Writes the 14-byte file header, the DIB header and the palette. The data offset is 14 + header
// size + 4 per palette entry, so 1078 for an 8-bit palette.
void WriteHeaders(ByteWriter& out, const Layout& layout, uint32_t width, uint32_t height,
                  const EncodeOptions& options, uint32_t imageBytes, const std::vector<Rgba>& palette) {
    const uint32_t dataOffset =
        static_cast<uint32_t>(kFileHeaderSize + layout.headerSize + 4 * layout.paletteEntries);
    out.U8('B');
    out.U8('M');
    out.LE32(dataOffset + imageBytes);
    // Reserved file header field.
    out.LE32(0);
    out.LE32(dataOffset);
    out.LE32(layout.headerSize);
    out.LE32(width);
    out.LE32(height);
    // Plane count.
    out.LE16(1);
    out.LE16(layout.bitCount);
    out.LE32(layout.compression);
    out.LE32(imageBytes);
    // The resolution is given in dpi and stored as dots per metre.
    out.LE32(static_cast<uint32_t>(std::lround(DotsPerMetreFromDpi(options.hRes))));
    out.LE32(static_cast<uint32_t>(std::lround(DotsPerMetreFromDpi(options.vRes))));
    // Colours used equals the entries written; the important-colours field is left 0.
    out.LE32(static_cast<uint32_t>(layout.paletteEntries));
    out.LE32(0);
    if (layout.headerSize == kV4HeaderSize) {
        // Masks for pixels stored in blue, green, red, alpha byte order, the order EncodeDirect
        // writes at 32 bits.
        for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
            out.LE32(mask);
        out.U8('s'), out.U8('R'), out.U8('G'), out.U8('B'); // colour space: sRGB, stored backwards
        // Clears the rest of the V4 header: 108 - 60 = 48 bytes.
        out.Zeros(kV4HeaderSize - 60);
    }
    for (size_t i = 0; i < layout.paletteEntries; ++i) {
        // Entries past the quantised palette are written as a value-initialised Rgba.
        const Rgba c = i < palette.size() ? palette[i] : Rgba{};
        out.U8(c.b), out.U8(c.g), out.U8(c.r), out.U8(0);
    }
}

// Reads the whole image, quantises it to at most 2^depth colours and writes the index rows bottom
// first. The rows are packed, or run-length coded at 4 and 8 bits.
Result<Bytes> EncodeIndexed(RowSource& rows, const EncodeOptions& options, uint16_t depth) {
    Result<Image> image = ReadImage(rows);
    if (!image)
        return image.status();
    Result<IndexedImage> indexed = Quantize(*image, 1u << depth);
    if (!indexed)
        return indexed.status();
    const uint32_t w = indexed->width, h = indexed->height;
    // packBits is ignored at 1 bit, which has no run-length form here.
    const bool runLength = options.packBits.value_or(false) && (depth == 4 || depth == 8);
    const Layout layout{depth, runLength ? (depth == 8 ? kRle8 : kRle4) : kRgb, kInfoHeaderSize,
                        size_t{1} << depth};
    Bytes pixels;
    ByteWriter px(pixels);
    const size_t stride = (size_t{w} * depth + 31) / 32 * 4;
    std::vector<uint8_t> packed(stride);
    // Counts y from h - 1 down to 0 without an unsigned wrap, so the bottom row comes first.
    for (uint32_t y = h; y-- > 0;) {
        const uint8_t* row = indexed->indices.data() + size_t{y} * w;
        if (runLength) {
            RunLengthRow(row, w, depth == 4, px);
            continue;
        }
        // Cleared for each row because the packing ORs pixels in.
        std::fill(packed.begin(), packed.end(), 0);
        const int perByte = 8 / depth;
        for (uint32_t x = 0; x < w; ++x)
            packed[x / perByte] |= static_cast<uint8_t>(row[x] << (8 - depth * (int(x % perByte) + 1)));
        px.Append(packed);
    }
    if (runLength) { // the last end of row becomes the end of the bitmap
        // Turns the final 0,0 into 0,1.
        pixels[pixels.size() - 1] = 1;
    }
    Bytes out;
    ByteWriter writer(out);
    WriteHeaders(writer, layout, w, h, options, static_cast<uint32_t>(pixels.size()), indexed->palette);
    writer.Append(pixels);
    return out;
}

// Writes 24-bit (BGR), 32-bit (BGRA through V4 bit fields) or 16-bit 5-5-5 pixels. The whole
// output is sized first, and each incoming row is written into its bottom-up slot.
Result<Bytes> EncodeDirect(RowSource& rows, const EncodeOptions& options, uint16_t depth) {
    const uint32_t w = rows.Width(), h = rows.Height();
    const Layout layout{depth, depth == 32 ? kBitFields : kRgb, depth == 32 ? kV4HeaderSize : kInfoHeaderSize,
                        0};
    const size_t stride = (size_t{w} * depth + 31) / 32 * 4;
    Bytes out;
    try {
        ByteWriter writer(out);
        WriteHeaders(writer, layout, w, h, options, static_cast<uint32_t>(stride * h), {});
        const size_t dataOffset = out.size();
        out.resize(dataOffset + stride * h);
        std::vector<uint8_t> row(size_t{w} * 4);
        // Rows arrive top first and are stored bottom first.
        for (uint32_t y = 0; y < h; ++y) {
            VELL_RETURN_IF_ERROR(rows.ReadRow(row.data()));
            // Alpha survives only at 32 bits; at other depths it is blended onto white.
            if (depth != 32 && rows.HasAlpha())
                FlattenRowOnWhite(row.data(), w);
            uint8_t* at = out.data() + dataOffset + size_t{h - 1 - y} * stride;
            const uint8_t* p = row.data();
            for (uint32_t x = 0; x < w; ++x, p += 4) {
                if (depth == 24) {
                    *at++ = p[2], *at++ = p[1], *at++ = p[0];
                } else if (depth == 32) {
                    *at++ = p[2], *at++ = p[1], *at++ = p[0], *at++ = p[3];
                } else {
                    // Keeps the top 5 bits of each channel, so red 255 becomes 0x7C00, the
                    // reader's default 16-bit red mask.
                    const uint16_t v = uint16_t((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
                    StoreLittleEndian<uint16_t>(at, v);
                    at += 2;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Allocation failure for the output or the row buffer becomes kMemoryFull.
        return Status(err::kMemoryFull);
    }
    return out;
}

// The depths the encoder accepts, passed both to ChooseDepth and to the codec table.
constexpr int16_t kDepths[] = {24, 32, 16, 8, 4, 1};

Result<Bytes> Encode(RowSource& rows, const EncodeOptions& options) {
    uint16_t depth = static_cast<uint16_t>(ChooseDepth(kDepths, options));
    // With no depth asked for, rows with alpha are written at 32 bits, so the alpha is kept.
    if (!options.depth && rows.HasAlpha())
        depth = 32;
    if (depth <= 8)
        return EncodeIndexed(rows, options, depth);
    return EncodeDirect(rows, options, depth);
}

} // namespace
} // namespace bmp_codec

// The extern declaration gives the const codec external linkage, which a namespace-scope const
// object would otherwise lack.
extern const ImageCodec kBmpCodec;
const ImageCodec kBmpCodec = {bmp_codec::Matches,
                              bmp_codec::ReadInfo,
                              bmp_codec::OpenRows,
                              bmp_codec::Encode,
                              bmp_codec::kDepths,
                              false,
                              false,
                              true,
                              nullptr,
                              nullptr,
                              nullptr};

} // namespace vell::images
