// PICT, the QuickDraw picture: our own reader and writer. Reads version 1 and version 2 pictures, with
// or without the 512-byte file header: bitmaps, indexed pixel maps with their colour table, direct 16-
// and 32-bit pixel maps (every packing), and images compressed by a codec of the formats table (JPEG
// among them); other drawing opcodes are skipped by their lengths (they are not drawn), and opcodes whose
// length is not known are refused. Writes version 2 pictures without the file header: direct-bits pixel
// maps of 32-bit pixels, three components (depth 24) or four with alpha (depth 32), PackBits rows.
#include "media/images/byte_stream.h"
#include "media/images/image_codec.h"
#include "media/images/image_formats.h"
#include "media/images/pict.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

namespace vell::images {

extern const ImageCodec kPictCodec;

std::optional<size_t> PictPictureOffset(ByteView data) {
    auto startsAt = [&](size_t at) {
        // The version opcode follows the size word and the frame: 0x1101 (version 1) or 0x0011 0x02FF.
        if (data.size() < at + 12)
            return false;
        const uint8_t* v = data.data() + at + 10;
        if (v[0] == 0x11 && v[1] == 0x01)
            return true;
        return data.size() >= at + 14 && v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF;
    };
    if (startsAt(0))
        return 0;
    if (startsAt(kPictFileHeaderSize))
        return kPictFileHeaderSize;
    return std::nullopt;
}

// Each codec's own names, apart from those of the others where files are compiled together.
namespace pict_codec {
namespace {

Status Damaged(const char* what) {
    return Status(err::kBadImageDescription, std::string("PICT: ") + what);
}
Status Unsupported(const char* what) {
    return Status(err::kFeatureUnsupported, std::string("PICT: ") + what);
}

// How deep pictures may hold pictures as compressed images: each level is read by a nested reader.
constexpr int kMaxNesting = 4;

// The picture drawn on a canvas of its frame; nesting counts the pictures it lies within.
Result<Image> DrawPicture(ByteView data, int nesting);

struct QdRect {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t Width() const { return int32_t{right} - left; }
    int32_t Height() const { return int32_t{bottom} - top; }
};

QdRect ReadRect(ByteReader& in) {
    QdRect r;
    r.top = in.BES16();
    r.left = in.BES16();
    r.bottom = in.BES16();
    r.right = in.BES16();
    return r;
}

double FixedToDouble(uint32_t fixed) {
    return static_cast<int32_t>(fixed) / 65536.0;
}

bool Matches(ByteView data) {
    return PictPictureOffset(data).has_value();
}

// The pixel map or bitmap of a bits opcode, and how its rows are stored.
struct PixMap {
    uint16_t rowBytes = 0;
    QdRect bounds;
    uint16_t packType = 0;
    double hRes = 72, vRes = 72;
    uint16_t pixelSize = 1;
    uint16_t cmpCount = 1;
    std::vector<Rgba> colours; // the colour table of an indexed map
    bool direct = false;
};

// Expands PackBits data into out, in units of `unit` bytes (1, or 2 for 16-bit pixels). A row may hold
// fewer bytes than its row bytes (three components of 32-bit pixels); false when it would hold more.
bool UnpackBits(ByteView in, uint8_t* out, size_t size, size_t unit) {
    size_t i = 0, o = 0;
    while (i < in.size() && o < size) {
        const int8_t flag = static_cast<int8_t>(in[i++]);
        if (flag >= 0) {
            const size_t bytes = (size_t(flag) + 1) * unit;
            if (i + bytes > in.size() || o + bytes > size)
                return false;
            std::memcpy(out + o, in.data() + i, bytes);
            i += bytes;
            o += bytes;
        } else if (flag != -128) {
            const size_t count = size_t(1 - flag);
            if (i + unit > in.size() || o + count * unit > size)
                return false;
            for (size_t k = 0; k < count; ++k, o += unit)
                std::memcpy(out + o, in.data() + i, unit);
            i += unit;
        }
    }
    return i == in.size();
}

// Reads picture opcodes and draws the pixel maps on a canvas of the picture's frame, white at first. Without
// a canvas it only walks the picture to learn what it holds.
class PictReader {
public:
    PictReader(ByteView data, size_t start, int nesting) : in_(data, start), data_(data), nesting_(nesting) {}

    Status ReadHeader() {
        in_.Skip(2); // the picture's size: only its low 16 bits, not to be trusted
        frame_ = ReadRect(in_);
        if (in_.Overrun())
            return Damaged("the header is cut short");
        if (frame_.Width() <= 0 || frame_.Height() <= 0)
            return Damaged("the frame is empty");
        VELL_RETURN_IF_ERROR(CheckImageSize(uint32_t(frame_.Width()), uint32_t(frame_.Height())));
        if (in_.BE16() == 0x1101) {
            version_ = 1;
        } else {
            in_.Skip(2); // 02FF
            version_ = 2;
        }
        return Status::Ok();
    }

    // Reads every opcode up to the end of the picture.
    Status ReadAll(Image* canvas) {
        canvas_ = canvas;
        for (;;) {
            if (version_ == 2 && in_.Position() % 2 != 0)
                in_.Skip(1);
            const uint16_t op = version_ == 1 ? in_.U8() : in_.BE16();
            if (in_.Overrun())
                return Damaged("the picture has no end");
            if (op == 0x00FF)
                return Status::Ok();
            VELL_RETURN_IF_ERROR(ReadOpcode(op));
            if (in_.Overrun())
                return Damaged("an opcode is cut short");
        }
    }

    const QdRect& Frame() const { return frame_; }
    // The direct pixel maps that ReadAll met, each where its rows begin; empty when anything else was
    // drawn (then only drawing the picture gives its pixels).
    struct DirectMap {
        PixMap map;
        QdRect source, destination;
        size_t rows = 0;
    };
    const std::vector<DirectMap>& OnlyDirectMaps() const { return onlyDirectMaps_ ? directMaps_ : kNoMaps; }
    double HRes() const { return hRes_; }
    double VRes() const { return vRes_; }
    int16_t Depth() const { return depth_; }

private:
    inline static const std::vector<DirectMap> kNoMaps{};

    Status ReadOpcode(uint16_t op) {
        switch (op) {
        case 0x0090:
        case 0x0091:
        case 0x0098:
        case 0x0099:
            return ReadBits(op, false);
        case 0x009A:
        case 0x009B:
            if (version_ == 1)
                return Unsupported("direct bits in a version 1 picture");
            return ReadBits(op, true);
        case 0x0C00:
            return ReadHeaderOp();
        case 0x8200:
            onlyDirectMaps_ = false;
            return ReadCompressed();
        case 0x0012:
        case 0x0013:
        case 0x0014:
            return SkipPixPat();
        default:
            return SkipOpcode(op);
        }
    }

    Status ReadHeaderOp() {
        const int16_t version = in_.BES16();
        in_.Skip(2);
        const uint32_t h = in_.BE32(), v = in_.BE32();
        if (version == -2 && FixedToDouble(h) > 0 && FixedToDouble(v) > 0) {
            hRes_ = FixedToDouble(h);
            vRes_ = FixedToDouble(v);
            resolutionKnown_ = true;
        }
        in_.Skip(12); // the source rectangle and a reserved word (or, in a plain header, the frame)
        return Status::Ok();
    }

    void SkipRegion() {
        const uint16_t size = in_.BE16();
        in_.Skip(size >= 2 ? size - 2u : 0u);
    }

    void SkipText(size_t before) {
        in_.Skip(before);
        in_.Skip(in_.U8());
    }

    // Opcodes that are skipped by their lengths; those without a known length are refused.
    Status SkipOpcode(uint16_t op) {
        if (version_ == 1 && !KnownInVersion1(op))
            return Unsupported("unknown opcode");
        if (op >= 0x8100) {
            in_.Skip(in_.BE32());
            return Status::Ok();
        }
        if (op >= 0x8000)
            return Status::Ok();
        if (op >= 0x0100) {
            in_.Skip(size_t(op >> 8) * 2);
            return Status::Ok();
        }
        if (op >= 0x00D0) {
            in_.Skip(in_.BE32());
            return Status::Ok();
        }
        if (op >= 0x00B0)
            return Status::Ok();
        if (op >= 0x00A2 || (op >= 0x0092 && op <= 0x0097) || (op >= 0x009C && op <= 0x009F) ||
            (op >= 0x0024 && op <= 0x0027) || (op >= 0x002C && op <= 0x002F)) {
            in_.Skip(in_.BE16());
            return Status::Ok();
        }
        if (op >= 0x0030 && op <= 0x008F)
            return SkipShape(op);
        switch (op) {
        case 0x0000:
        case 0x0017:
        case 0x0018:
        case 0x0019:
        case 0x001C:
        case 0x001E:
            return Status::Ok();
        case 0x0001:
            SkipRegion();
            return Status::Ok();
        case 0x0004:
            in_.Skip(1);
            return Status::Ok();
        case 0x0003:
        case 0x0005:
        case 0x0008:
        case 0x000D:
        case 0x0015:
        case 0x0016:
        case 0x0023:
        case 0x00A0:
            in_.Skip(2);
            return Status::Ok();
        case 0x0006:
        case 0x0007:
        case 0x000B:
        case 0x000C:
        case 0x000E:
        case 0x000F:
        case 0x0021:
            in_.Skip(4);
            return Status::Ok();
        case 0x001A:
        case 0x001B:
        case 0x001D:
        case 0x001F:
        case 0x0022:
            in_.Skip(6);
            return Status::Ok();
        case 0x0002:
        case 0x0009:
        case 0x000A:
        case 0x0010:
        case 0x0020:
            in_.Skip(8);
            return Status::Ok();
        case 0x0011:
            in_.Skip(version_ == 1 ? 1 : 2);
            return Status::Ok();
        case 0x0028:
            SkipText(4);
            return Status::Ok();
        case 0x0029:
        case 0x002A:
            SkipText(1);
            return Status::Ok();
        case 0x002B:
            SkipText(2);
            return Status::Ok();
        case 0x00A1:
            in_.Skip(2);
            in_.Skip(in_.BE16());
            return Status::Ok();
        default:
            return Unsupported("unknown opcode");
        }
    }

    // Rectangles, rounded rectangles, ovals and arcs take a rectangle (arcs two angles more), the "same"
    // forms nothing (arcs their angles); polygons and regions carry their size.
    Status SkipShape(uint16_t op) {
        const int low = op & 0x0F;
        const bool same = low >= 8;
        if (op >= 0x0070 && op <= 0x0077) {
            SkipRegion(); // a polygon's size word counts itself as well
            return Status::Ok();
        }
        if (op >= 0x0080 && op <= 0x0087) {
            SkipRegion();
            return Status::Ok();
        }
        if (op >= 0x0078)
            return Status::Ok();
        const bool arc = op >= 0x0060;
        in_.Skip((same ? 0 : 8) + (arc ? 4 : 0));
        return Status::Ok();
    }

    static bool KnownInVersion1(uint16_t op) {
        return op <= 0x0011 ||
               (op >= 0x0020 && op <= 0x002B && op != 0x0024 && op != 0x0025 && op != 0x0026 &&
                op != 0x0027) ||
               (op >= 0x0030 && op <= 0x0091 && op % 8 <= 4 && (op & 0x0F) != 0x0D && (op & 0x0F) != 0x0E &&
                (op & 0x0F) != 0x0F) ||
               op == 0x0098 || op == 0x0099 || op == 0x00A0 || op == 0x00A1;
    }

    Status ReadPixMapFields(PixMap& map) {
        map.bounds = ReadRect(in_);
        if (map.direct || (map.rowBytes & 0x8000) != 0) {
            in_.Skip(2); // pmVersion
            map.packType = in_.BE16();
            in_.Skip(4); // packSize
            map.hRes = FixedToDouble(in_.BE32());
            map.vRes = FixedToDouble(in_.BE32());
            in_.Skip(2); // pixelType
            map.pixelSize = in_.BE16();
            map.cmpCount = in_.BE16();
            in_.Skip(2 + 4 + 4 + 4); // cmpSize, planeBytes, pmTable, pmReserved
        }
        map.rowBytes &= 0x3FFF;
        const int32_t w = map.bounds.Width(), h = map.bounds.Height();
        if (in_.Overrun())
            return Damaged("a pixel map is cut short");
        if (w <= 0 || h <= 0)
            return Damaged("a pixel map is empty");
        VELL_RETURN_IF_ERROR(CheckImageSize(uint32_t(w), uint32_t(h)));
        const uint16_t s = map.pixelSize;
        if (s != 1 && s != 2 && s != 4 && s != 8 && s != 16 && s != 32)
            return Unsupported("unknown pixel size");
        if (map.direct != (s >= 16))
            return Damaged("the pixel size does not fit the opcode");
        const size_t needed = s == 32 && map.packType == 2 ? size_t(w) * 3 : (size_t(w) * s + 7) / 8;
        if (map.rowBytes < std::min<size_t>(needed, s == 32 ? size_t(w) * 4 : needed) ||
            (map.packType == 2 ? false : map.rowBytes < needed))
            return Damaged("the row bytes are too few for the width");
        return Status::Ok();
    }

    Status ReadColourTable(PixMap& map) {
        in_.Skip(4 + 2); // seed and flags
        const uint32_t count = uint32_t(in_.BE16()) + 1;
        if (count > 256)
            return Damaged("the colour table is too large");
        map.colours.assign(size_t{1} << std::min<uint16_t>(map.pixelSize, 8), Rgba{0, 0, 0, 255});
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t value = in_.BE16();
            const uint8_t r = uint8_t(in_.BE16() >> 8), g = uint8_t(in_.BE16() >> 8),
                          b = uint8_t(in_.BE16() >> 8);
            // Entries are indexed by their position unless the values say otherwise.
            const size_t at = value < map.colours.size() ? value : i;
            if (at < map.colours.size())
                map.colours[at] = {r, g, b, 255};
        }
        return in_.Overrun() ? Damaged("the colour table is cut short") : Status::Ok();
    }

    // The rows of a pixel map, unpacked, rowBytes each.
    Result<std::vector<uint8_t>> ReadRows(const PixMap& map) {
        const size_t rows = size_t(map.bounds.Height()), rowBytes = map.rowBytes;
        const bool packed = rowBytes >= 8 && map.packType != 1 && map.packType != 2;
        std::vector<uint8_t> out;
        if (canvas_ != nullptr) {
            try {
                out.resize(rows * (map.packType == 2 ? size_t(map.bounds.Width()) * 3 : rowBytes));
            } catch (const std::bad_alloc&) {
                return Status(err::kMemoryFull);
            }
        }
        if (!packed) {
            ByteView raw = in_.Take(out.empty() ? 0 : out.size());
            if (canvas_ == nullptr)
                in_.Skip(rows * (map.packType == 2 ? size_t(map.bounds.Width()) * 3 : rowBytes));
            else if (raw.size() != out.size())
                return Damaged("the pixel data is cut short");
            else
                std::memcpy(out.data(), raw.data(), raw.size());
            return out;
        }
        const size_t unit = map.pixelSize == 16 && (map.packType == 0 || map.packType == 3) ? 2 : 1;
        for (size_t y = 0; y < rows; ++y) {
            const size_t count = rowBytes > 250 ? in_.BE16() : in_.U8();
            ByteView run = in_.Take(count);
            if (in_.Overrun())
                return Damaged("the pixel data is cut short");
            if (canvas_ != nullptr && !UnpackBits(run, out.data() + y * rowBytes, rowBytes, unit))
                return Damaged("a packed row is damaged");
        }
        return out;
    }

    Status ReadBits(uint16_t op, bool direct) {
        PixMap map;
        map.direct = direct;
        if (direct)
            in_.Skip(4); // base address
        map.rowBytes = in_.BE16();
        const bool pixMap = direct || (map.rowBytes & 0x8000) != 0;
        VELL_RETURN_IF_ERROR(ReadPixMapFields(map));
        if (pixMap && !direct)
            VELL_RETURN_IF_ERROR(ReadColourTable(map));
        if (!pixMap) {
            map.colours = {kWhite, {0, 0, 0, 255}};
        }
        const QdRect source = ReadRect(in_), destination = ReadRect(in_);
        in_.Skip(2); // transfer mode
        if (op == 0x0091 || op == 0x0099 || op == 0x009B)
            SkipRegion();
        if (in_.Overrun())
            return Damaged("a bits opcode is cut short");
        NoteDepth(map);
        if (direct)
            directMaps_.push_back({map, source, destination, in_.Position()});
        else
            onlyDirectMaps_ = false;
        Result<std::vector<uint8_t>> rows = ReadRows(map);
        if (!rows)
            return rows.status();
        if (canvas_ != nullptr)
            Draw(map, *rows, source, destination);
        return Status::Ok();
    }

    void NoteDepth(const PixMap& map) {
        if (depth_ != 0)
            return;
        depth_ = static_cast<int16_t>(map.pixelSize == 32 ? (map.cmpCount >= 4 ? 32 : 24) : map.pixelSize);
        if (!resolutionKnown_ && map.hRes > 0 && map.vRes > 0) {
            hRes_ = map.hRes;
            vRes_ = map.vRes;
        }
    }

    // The colour of pixel x of an unpacked row.
    static Rgba PixelAt(const PixMap& map, const uint8_t* row, uint32_t x, uint32_t width) {
        switch (map.pixelSize) {
        case 32:
            if (map.packType == 2)
                return {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255};
            if (map.rowBytes >= 8 && map.packType != 1) { // components in planes: (alpha,) red, green, blue
                const size_t plane = width, first = map.cmpCount >= 4 ? plane : 0;
                const uint8_t alpha = map.cmpCount >= 4 ? row[x] : 255;
                return {row[first + x], row[first + plane + x], row[first + 2 * plane + x], alpha};
            }
            return {row[4 * x + 1], row[4 * x + 2], row[4 * x + 3], 255};
        case 16: {
            const uint16_t v = LoadBE16(row + 2 * x);
            auto expand = [](uint32_t five) { return uint8_t(five << 3 | five >> 2); };
            return {expand(v >> 10 & 31), expand(v >> 5 & 31), expand(v & 31), 255};
        }
        default: {
            const uint32_t bits = map.pixelSize, perByte = 8 / bits;
            const uint32_t index = row[x / perByte] >> (8 - bits * (x % perByte + 1)) & ((1u << bits) - 1);
            return index < map.colours.size() ? map.colours[index] : Rgba{0, 0, 0, 255};
        }
        }
    }

    // Draws the source part of the map into the destination rectangle of the frame (scaled when the
    // sizes differ), clipped to the canvas.
    void Draw(const PixMap& map, const std::vector<uint8_t>& rows, QdRect source, QdRect destination) {
        const int32_t mapW = map.bounds.Width(), mapH = map.bounds.Height();
        const size_t stride = map.packType == 2 ? size_t(mapW) * 3 : map.rowBytes;
        const int32_t sw = source.Width(), sh = source.Height(), dw = destination.Width(),
                      dh = destination.Height();
        if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
            return;
        // Only the part of the destination on the canvas is visited: it may be far larger than the canvas.
        const int32_t offsetY = destination.top - frame_.top, offsetX = destination.left - frame_.left;
        const int32_t firstY = std::max(0, -offsetY),
                      endY = std::min(dh, int32_t(canvas_->Height()) - offsetY);
        const int32_t firstX = std::max(0, -offsetX),
                      endX = std::min(dw, int32_t(canvas_->Width()) - offsetX);
        for (int32_t dy = firstY; dy < endY; ++dy) {
            const int32_t my = source.top - map.bounds.top + int32_t(int64_t(dy) * sh / dh);
            if (my < 0 || my >= mapH)
                continue;
            const uint8_t* row = rows.data() + size_t(my) * stride;
            uint8_t* out = canvas_->Row(uint32_t(offsetY + dy));
            for (int32_t dx = firstX; dx < endX; ++dx) {
                const int32_t cx = offsetX + dx;
                const int32_t mx = source.left - map.bounds.left + int32_t(int64_t(dx) * sw / dw);
                if (mx < 0 || mx >= mapW)
                    continue;
                const Rgba c = PixelAt(map, row, uint32_t(mx), uint32_t(mapW));
                uint8_t* p = out + 4 * size_t(cx);
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
                if (c.a != 255)
                    canvas_->SetHasAlpha(true);
            }
        }
    }

    // A pattern of pixels: its kind, an 8 x 8 bitmap, and for a full pattern a pixel map with colour
    // table and rows.
    Status SkipPixPat() {
        const uint16_t kind = in_.BE16();
        in_.Skip(8);
        if (kind == 2) {
            in_.Skip(6);
            return Status::Ok();
        }
        if (kind != 1)
            return Status::Ok();
        PixMap map;
        map.rowBytes = in_.BE16();
        VELL_RETURN_IF_ERROR(ReadPixMapFields(map));
        VELL_RETURN_IF_ERROR(ReadColourTable(map));
        Image* canvas = std::exchange(canvas_, nullptr);
        Result<std::vector<uint8_t>> rows = ReadRows(map);
        canvas_ = canvas;
        return rows.status();
    }

    // An image compressed by a codec, with the matrix that places it.
    Status ReadCompressed() {
        const uint32_t length = in_.BE32();
        ByteReader body(in_.Take(length));
        if (in_.Overrun())
            return Damaged("compressed data is cut short");
        body.Skip(2); // version
        int32_t matrix[9];
        for (int32_t& m : matrix)
            m = body.BES32();
        const uint32_t matteSize = body.BE32();
        body.Skip(8 + 2); // matte rectangle, mode
        const QdRect source = ReadRect(body);
        body.Skip(4); // accuracy
        const uint32_t maskSize = body.BE32();
        body.Skip(matteSize);
        body.Skip(maskSize);
        const size_t description = body.Position();
        const uint32_t descriptionSize = body.BE32();
        const uint32_t codecType = body.BE32();
        body.Seek(description + 44);
        const uint32_t dataSize = body.BE32();
        body.Seek(description + descriptionSize);
        if (body.Overrun() || descriptionSize < 86)
            return Damaged("compressed data is damaged");
        ByteView compressed =
            body.Take(std::min<size_t>(dataSize != 0 ? dataSize : body.Remaining(), body.Remaining()));
        const ImageFormat* format = FormatForCompressor(FourCC(codecType));
        if (format == nullptr || !format->canImport || !format->codec->matches(compressed))
            return Unsupported("the compressed image's codec is not supported");
        if (depth_ == 0)
            depth_ = 24;
        if (canvas_ == nullptr)
            return Status::Ok();
        Result<Image> image = DecodeCompressed(*format, compressed);
        if (!image)
            return image.status();
        // The matrix scales and moves the source rectangle (16.16 numbers; no rotation is drawn).
        const double sx = matrix[0] / 65536.0, sy = matrix[4] / 65536.0;
        const double tx = matrix[6] / 65536.0, ty = matrix[7] / 65536.0;
        QdRect destination;
        auto clampToInt16 = [](double v) {
            return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        };
        destination.left = clampToInt16(source.left * sx + tx);
        destination.top = clampToInt16(source.top * sy + ty);
        destination.right = clampToInt16(source.right * sx + tx);
        destination.bottom = clampToInt16(source.bottom * sy + ty);
        if (image->RowBytes() > 0x3FFF)
            return Unsupported("the compressed image is too wide");
        PixMap map;
        map.pixelSize = 32;
        map.cmpCount = 4;
        map.packType = 1;
        map.rowBytes = static_cast<uint16_t>(image->RowBytes()); // 4-byte pixels: alpha, red, green, blue
        map.bounds = {0, 0, int16_t(std::min<uint32_t>(image->Height(), 32767)), int16_t(image->Width())};
        // Draw through the unpacked 32-bit path: repack the pixels as alpha, red, green, blue.
        std::vector<uint8_t> rowsArgb;
        try {
            rowsArgb.resize(size_t{image->Width()} * image->Height() * 4);
        } catch (const std::bad_alloc&) {
            return Status(err::kMemoryFull);
        }
        for (uint32_t y = 0; y < image->Height(); ++y) {
            const uint8_t* p = image->Row(y);
            uint8_t* q = rowsArgb.data() + size_t{y} * image->RowBytes();
            for (uint32_t x = 0; x < image->Width(); ++x, p += 4, q += 4)
                q[0] = 255, q[1] = p[0], q[2] = p[1], q[3] = p[2];
        }
        const QdRect whole = map.bounds;
        if (source.Width() <= 0 || source.Height() <= 0)
            Draw(map, rowsArgb, whole, destination.Width() > 0 ? destination : whole);
        else
            Draw(map, rowsArgb, whole, destination);
        return Status::Ok();
    }

    // A picture inside this one is drawn here rather than through its codec, so that the nesting is
    // counted and bounded.
    Result<Image> DecodeCompressed(const ImageFormat& format, ByteView compressed) const {
        if (format.codec == &kPictCodec) {
            if (nesting_ >= kMaxNesting)
                return Unsupported("pictures are nested too deep");
            return DrawPicture(compressed, nesting_ + 1);
        }
        Result<std::unique_ptr<RowSource>> rows = format.codec->openRows(compressed, 0);
        if (!rows)
            return rows.status();
        return ReadImage(**rows);
    }

    ByteReader in_;
    ByteView data_;
    int nesting_;
    Image* canvas_ = nullptr;
    QdRect frame_;
    int version_ = 2;
    double hRes_ = 72, vRes_ = 72;
    bool resolutionKnown_ = false;
    int16_t depth_ = 0;
    std::vector<DirectMap> directMaps_;
    bool onlyDirectMaps_ = true;
};

// A reader past the picture's header.
Result<std::unique_ptr<PictReader>> OpenPicture(ByteView data, uint32_t index, int nesting = 0) {
    if (index != 0)
        return Status(err::kParamError, "PICT holds one image");
    const std::optional<size_t> start = PictPictureOffset(data);
    if (!start)
        return Damaged("not a picture");
    auto reader = std::make_unique<PictReader>(data, *start, nesting);
    VELL_RETURN_IF_ERROR(reader->ReadHeader());
    return reader;
}

Result<ImageInfo> ReadInfo(ByteView data, uint32_t index) {
    Result<std::unique_ptr<PictReader>> reader = OpenPicture(data, index);
    if (!reader)
        return reader.status();
    VELL_RETURN_IF_ERROR((*reader)->ReadAll(nullptr));
    const PictReader& r = **reader;
    ImageInfo info;
    info.width = uint32_t(r.Frame().Width());
    info.height = uint32_t(r.Frame().Height());
    info.depth = r.Depth() != 0 ? r.Depth() : 32;
    info.hRes = r.HRes();
    info.vRes = r.VRes();
    info.hasAlpha = r.Depth() == 32;
    return info;
}

Result<Image> DrawPicture(ByteView data, int nesting) {
    Result<std::unique_ptr<PictReader>> reader = OpenPicture(data, 0, nesting);
    if (!reader)
        return reader.status();
    const QdRect& frame = (*reader)->Frame();
    Result<Image> canvas = Image::Filled(uint32_t(frame.Width()), uint32_t(frame.Height()), kWhite);
    if (!canvas)
        return canvas.status();
    VELL_RETURN_IF_ERROR((*reader)->ReadAll(&*canvas));
    return canvas;
}

// The rows of a picture that is nothing but pixel maps of 24-bit colour in packed component planes, side
// by side, each the picture's full height and copied unscaled (the pictures this codec writes): each
// row is unpacked from every map as it is read, so the picture is never drawn whole.
class DirectMapRows final : public RowSource {
public:
    struct Band {
        size_t left = 0; // in the picture's rows
        uint32_t width = 0;
        uint16_t rowBytes = 0;
        ByteReader rows;
    };

    // Bands for the maps when they are of that kind and tile the frame; none otherwise.
    static std::optional<std::vector<Band>>
    BandsOf(ByteView data, const std::vector<PictReader::DirectMap>& maps, const QdRect& frame) {
        std::vector<Band> bands;
        int32_t right = frame.left;
        for (const PictReader::DirectMap& m : maps) {
            const PixMap& map = m.map;
            const bool packedPlanes = map.pixelSize == 32 && map.cmpCount == 3 && map.rowBytes >= 8 &&
                                      map.packType != 1 && map.packType != 2;
            const QdRect& d = m.destination;
            if (!packedPlanes || !SameRect(m.source, map.bounds) || d.Width() != map.bounds.Width() ||
                d.Height() != map.bounds.Height() || d.left != right || d.top != frame.top ||
                d.bottom != frame.bottom)
                return std::nullopt;
            bands.push_back(
                {size_t(d.left - frame.left), uint32_t(d.Width()), map.rowBytes, ByteReader(data, m.rows)});
            right = d.right;
        }
        if (bands.empty() || right != frame.right)
            return std::nullopt;
        return bands;
    }

    DirectMapRows(const QdRect& frame, std::vector<Band> bands)
        : RowSource(uint32_t(frame.Width()), uint32_t(frame.Height()), false), bands_(std::move(bands)) {
        uint16_t most = 0;
        for (const Band& band : bands_)
            most = std::max(most, band.rowBytes);
        unpacked_.resize(most);
    }

    Status ReadRow(uint8_t* row) override {
        for (Band& band : bands_) {
            ByteReader& in = band.rows;
            const size_t count = band.rowBytes > 250 ? in.BE16() : in.U8();
            const ByteView run = in.Take(count);
            if (in.Overrun())
                return Damaged("the pixel data is cut short");
            if (!UnpackBits(run, unpacked_.data(), band.rowBytes, 1))
                return Damaged("a packed row is damaged");
            const uint8_t* red = unpacked_.data();
            const uint8_t *green = red + band.width, *blue = green + band.width;
            uint8_t* out = row + 4 * band.left;
            for (uint32_t x = 0; x < band.width; ++x, out += 4)
                out[0] = red[x], out[1] = green[x], out[2] = blue[x], out[3] = 255;
        }
        return Status::Ok();
    }

private:
    static bool SameRect(const QdRect& a, const QdRect& b) {
        return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
    }

    std::vector<Band> bands_;
    std::vector<uint8_t> unpacked_;
};

Result<std::unique_ptr<RowSource>> OpenRows(ByteView data, uint32_t index) {
    if (index != 0)
        return Status(err::kParamError, "PICT holds one image");
    {
        Result<std::unique_ptr<PictReader>> reader = OpenPicture(data, 0);
        if (!reader)
            return reader.status();
        VELL_RETURN_IF_ERROR((*reader)->ReadAll(nullptr));
        const QdRect& frame = (*reader)->Frame();
        if (auto bands = DirectMapRows::BandsOf(data, (*reader)->OnlyDirectMaps(), frame))
            return std::unique_ptr<RowSource>(std::make_unique<DirectMapRows>(frame, std::move(*bands)));
    }
    Result<Image> canvas = DrawPicture(data, 0);
    if (!canvas)
        return canvas.status();
    return RowsOf(std::move(*canvas));
}

// ---- Writing ----

// PackBits: runs of 3 or more equal bytes as a repeat, everything else as literal stretches. Writes at
// most size + size / 128 + 1 bytes at out and answers how many.
size_t PackBits(const uint8_t* in, size_t size, uint8_t* out) {
    uint8_t* o = out;
    size_t i = 0;
    while (i < size) {
        const uint8_t value = in[i];
        const size_t most = std::min<size_t>(128, size - i);
        size_t run = 1;
        while (run < most && in[i + run] == value)
            ++run;
        if (run >= 3) {
            *o++ = static_cast<uint8_t>(257 - run);
            *o++ = value;
            i += run;
            continue;
        }
        // The literal stretch ends where three equal bytes begin (or after 128 bytes).
        const size_t limit = i + most;
        // Three equal bytes can begin before lastStart only.
        const size_t lastStart = std::max(i, std::min(limit, size >= 2 ? size - 2 : 0));
        size_t end = i;
        // Eight starts at a time: a zero byte of (a ^ b) | (a ^ c) is a start of three equal bytes.
        for (; end + 10 <= size && end + 8 <= lastStart; end += 8) {
            uint64_t a, b, c;
            std::memcpy(&a, in + end, 8), std::memcpy(&b, in + end + 1, 8), std::memcpy(&c, in + end + 2, 8);
            const uint64_t z = (a ^ b) | (a ^ c);
            const uint64_t zeroBytes = (z - 0x0101010101010101u) & ~z & 0x8080808080808080u;
            if (zeroBytes != 0) {
                end += size_t(std::countr_zero(zeroBytes)) / 8; // the first zero byte (little-endian)
                break;
            }
        }
        while (end < lastStart && !(in[end] == in[end + 1] && in[end] == in[end + 2]))
            ++end;
        if (end == lastStart)
            end = limit;
        *o++ = static_cast<uint8_t>(end - i - 1);
        std::memcpy(o, in + i, end - i);
        o += end - i;
        i = end;
    }
    return size_t(o - out);
}

void WriteRect(ByteWriter& out, int32_t top, int32_t left, int32_t bottom, int32_t right) {
    out.BE16(uint16_t(top)), out.BE16(uint16_t(left)), out.BE16(uint16_t(bottom)), out.BE16(uint16_t(right));
}

uint32_t ToFixed(double v) {
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(std::clamp(v, 1.0, 32767.0) * 65536.0)));
}

constexpr int16_t kDepths[] = {24, 32};
// A pixel map's row bytes hold 14 bits: wider images are written as bands of pixel maps side by side.
constexpr uint32_t kMaxBandWidth = 4095;
// Rectangles hold 16-bit signed numbers.
constexpr uint32_t kMaxPictureSide = 32767;
// The bytes in front of the pixel maps and after them, those of one pixel map opcode in front of its
// rows (and its padding), and the type word of the plug-in's own image stream that usually goes in
// front of the picture (PackNativeImage).
constexpr size_t kPictureHeaderBytes = 64;
constexpr size_t kOpcodeBytes = 64;
constexpr size_t kNativeTypeBytes = 4;

// One band of a direct-bits pixel map: its opcode and its rows as they are stored.
struct Band {
    uint32_t left = 0;
    uint32_t width = 0;
    Bytes data; // the stored rows, for a band written after the first

    uint16_t RowBytes() const { return static_cast<uint16_t>(4 * width); }
    // The most a stored row takes: PackBits adds a count byte per 128 bytes, and the row its length.
    size_t MaxStoredRow() const { return size_t{RowBytes()} + RowBytes() / 128 + 3; }
    // Rows of fewer than 8 bytes are never packed.
    bool Packed() const { return RowBytes() >= 8; }

    // Appends the band's part of a row to `to`; `planes` and `packed` are room for a row of the widest
    // band and for it packed.
    void AddRow(const uint8_t* rgba, uint16_t components, std::vector<uint8_t>& planes,
                std::vector<uint8_t>& packed, Bytes& to) const {
        ByteWriter o(to);
        if (!Packed()) {
            for (uint32_t x = 0; x < width; ++x, rgba += 4)
                o.U8(components == 4 ? rgba[3] : 0), o.U8(rgba[0]), o.U8(rgba[1]), o.U8(rgba[2]);
            return;
        }
        // Components in planes: (alpha,) red, green, blue.
        const size_t first = components == 4 ? width : 0;
        for (uint32_t x = 0; x < width; ++x, rgba += 4) {
            if (components == 4)
                planes[x] = rgba[3];
            planes[first + x] = rgba[0];
            planes[first + width + x] = rgba[1];
            planes[first + 2 * size_t{width} + x] = rgba[2];
        }
        const size_t count = PackBits(planes.data(), size_t{width} * components, packed.data());
        RowBytes() > 250 ? o.BE16(static_cast<uint16_t>(count)) : o.U8(static_cast<uint8_t>(count));
        o.Append(ByteView(packed.data(), count));
    }

    // The opcode in front of the band's rows.
    void WriteOpcode(ByteWriter& o, uint32_t height, uint16_t components,
                     const EncodeOptions& options) const {
        const int32_t l = int32_t(left), r = int32_t(left + width), h = int32_t(height);
        o.BE16(0x009A);
        o.BE32(0x000000FF); // base address
        o.BE16(uint16_t(RowBytes() | 0x8000));
        WriteRect(o, 0, l, h, r);
        o.BE16(0);                // pmVersion
        o.BE16(Packed() ? 4 : 1); // packType: component planes packed, or nothing packed
        o.BE32(0);                // packSize
        o.BE32(ToFixed(options.hRes));
        o.BE32(ToFixed(options.vRes));
        o.BE16(16); // pixelType: direct
        o.BE16(32); // pixelSize
        o.BE16(components);
        o.BE16(8);                       // cmpSize
        o.BE32(0), o.BE32(0), o.BE32(0); // planeBytes, pmTable, pmReserved
        WriteRect(o, 0, l, h, r);        // source
        WriteRect(o, 0, l, h, r);        // destination
        o.BE16(0);                       // srcCopy
    }
};

// Pads the opcode that ends here to an even length; `handedOn` bytes of the picture went before the
// writer's.
void EndOpcode(ByteWriter& o, uint64_t handedOn) {
    if ((handedOn + o.Size()) % 2 != 0)
        o.U8(0);
}

uint64_t HandedOn(const MemoryFileWriter* into) {
    return into != nullptr ? into->Size() : 0;
}

Result<Bytes> Encode(RowSource& rows, const EncodeOptions& options) {
    const uint32_t w = rows.Width(), h = rows.Height();
    if (w > kMaxPictureSide || h > kMaxPictureSide)
        return Status(err::kParamError, "PICT: the image is too large for a picture");
    const bool alpha = ChooseDepth(kDepths, options) == 32;
    const uint16_t components = alpha ? 4 : 3;
    MemoryFileWriter* const into = options.streamInto;
    const Status notHandedOn(err::kMemoryFull, "PICT: the picture could not be written");
    Bytes out;
    try {
        // Room for every row up front: a large picture is not moved while it grows (only the pages
        // written are taken); one streamed into a file needs room for a piece. The first band's rows go
        // straight into the picture; those of the bands beside it wait until the rows before them are
        // written.
        std::vector<Band> bands;
        size_t total = 0;
        for (uint32_t left = 0; left < w; left += kMaxBandWidth) {
            bands.push_back({left, std::min(kMaxBandWidth, w - left), {}});
            if (left > 0)
                bands.back().data.reserve(bands.back().MaxStoredRow() * h);
            total += bands.back().MaxStoredRow() * h + kOpcodeBytes;
        }
        const size_t room = kPictureHeaderBytes + total + kNativeTypeBytes;
        out.reserve(into != nullptr ? std::min(room, kStreamedPiece + bands.front().MaxStoredRow()) : room);
        ByteWriter o(out);
        const size_t start = options.nativeImageTypeWord ? kNativeTypeBytes : 0;
        if (options.nativeImageTypeWord)
            o.BE32(FourCC("PICT").value());
        o.BE16(0); // the picture's size (its low 16 bits), set at the end
        WriteRect(o, 0, 0, int32_t(h), int32_t(w));
        o.BE16(0x0011), o.BE16(0x02FF);
        o.BE16(0x0C00), o.BE16(0xFFFE), o.BE16(0), o.BE32(ToFixed(options.hRes)),
            o.BE32(ToFixed(options.vRes));
        WriteRect(o, 0, 0, int32_t(h), int32_t(w));
        o.BE32(0);
        o.BE16(0x001E);
        o.BE16(0x0001), o.BE16(10);
        WriteRect(o, 0, 0, int32_t(h), int32_t(w));
        bands.front().WriteOpcode(o, h, components, options);
        std::vector<uint8_t> rgba(size_t{w} * 4), planes(size_t{kMaxBandWidth} * 4),
            packed(bands.front().MaxStoredRow());
        for (uint32_t y = 0; y < h; ++y) {
            VELL_RETURN_IF_ERROR(rows.ReadRow(rgba.data()));
            if (!alpha && rows.HasAlpha())
                FlattenRowOnWhite(rgba.data(), w);
            for (Band& band : bands)
                band.AddRow(rgba.data() + 4 * size_t{band.left}, components, planes, packed,
                            &band == &bands.front() ? out : band.data);
            if (!HandOnPiece(out, into))
                return notHandedOn;
        }
        EndOpcode(o, HandedOn(into));
        for (Band& band : std::span(bands).subspan(1)) {
            band.WriteOpcode(o, h, components, options);
            o.Append(band.data);
            Bytes().swap(band.data);
            EndOpcode(o, HandedOn(into));
            if (!HandOnPiece(out, into))
                return notHandedOn;
        }
        o.BE16(0x00FF);
        // The picture's size: the pieces handed on are far longer than the header, so it is either in
        // the file or still here.
        const uint64_t handedOn = HandedOn(into);
        const auto size = static_cast<uint16_t>((handedOn + out.size() - start) & 0xFFFF);
        if (handedOn == 0) {
            o.PatchBE16(start, size);
        } else {
            uint8_t bytes[2];
            StoreBigEndian<uint16_t>(bytes, size);
            if (!into->Overwrite(start, bytes))
                return notHandedOn;
        }
    } catch (const std::bad_alloc&) {
        return Status(err::kMemoryFull);
    }
    return out;
}

} // namespace
} // namespace pict_codec

extern const ImageCodec kPictCodec;
const ImageCodec kPictCodec = {pict_codec::Matches,
                               pict_codec::ReadInfo,
                               pict_codec::OpenRows,
                               pict_codec::Encode,
                               pict_codec::kDepths,
                               false,
                               false,
                               false,
                               nullptr,
                               nullptr,
                               nullptr};

} // namespace vell::images
