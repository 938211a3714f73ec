// TIFF through libtiff. Every directory of a file is an image. Grey, palette, RGB and CMYK samples of 1 to
// 32 bits (integers) or 32 and 64 bits (floating point), in strips or tiles, in one plane or one plane a
// sample, are decoded here, band by band, straight or premultiplied alpha from the first extra sample
// when the pixels hold one; any other layout (YCbCr without JPEG compression, CIE Lab, LogLuv...) goes
// through libtiff's RGBA reader. Either way the Orientation tag is applied. Writes 24 bits, 32 bits with
// alpha, grey 8 bits (depth 40), bilevel (depth 1) and a palette of 16 or 256 colours (depths 4 and 8),
// PackBits-compressed when packBits is set.
#include "media/images/byte_stream.h"
#include "media/images/colour_profile.h"
#include "media/images/image_codec.h"
#include "media/images/memory_file.h"
#include "media/images/orientation.h"
#include "media/images/palette.h"
#include "media/images/text_items.h"
#include "media/images/tiff_library.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <utility>

namespace vell::images {
// Each codec's own names, apart from those of the others where files are compiled together.
namespace tiff_codec {
namespace {

// The largest block libtiff may allocate at once for one file, and the most the decoder's own buffers
// take together.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

// The most samples a pixel may hold: the colours, alpha and extra channels of the images that are made
// (CMYK with spot colours and masks stays well below). A small file may declare thousands, which the
// decoder would widen and walk for every pixel of every row.
constexpr uint16_t kMaxSamplesPerPixel = 64;

Status Damaged(const char* what) {
    return Status(err::kBadImageDescription, std::string("TIFF: ") + what);
}

Status TooLarge() {
    return Status(err::kMemoryFull, "TIFF: the image's strips or tiles are too large.");
}

bool Matches(ByteView data) {
    if (data.size() < 4)
        return false;
    const bool little = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
    const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
    return little || big;
}

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size) {
    return static_cast<tmsize_t>(static_cast<MemoryFile*>(h)->Read(buffer, static_cast<size_t>(size)));
}
tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t size) {
    return static_cast<tmsize_t>(static_cast<MemoryFile*>(h)->Write(buffer, static_cast<size_t>(size)));
}
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(h);
    const uint64_t base = whence == SEEK_CUR ? file->Position() : whence == SEEK_END ? file->Size() : 0;
    return file->Seek(base + offset) ? file->Position() : static_cast<toff_t>(-1);
}
int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t h) {
    return static_cast<MemoryFile*>(h)->Size();
}
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// A libtiff handle on a file in memory; libtiff's messages are not printed.
class TiffFile {
public:
    // Without the library (LoadTiff() says why) the handle is null, as for a file it cannot open.
    TiffFile(MemoryFile file, const char* mode) : file_(file) {
        if (!LoadTiff().ok())
            return;
        TIFFOpenOptions* options = tiff::TIFFOpenOptionsAlloc();
        if (options == nullptr)
            return;
        tiff::TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
        tiff::TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreMessage, nullptr);
        tiff::TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
        tiff_ = tiff::TIFFClientOpenExt("memory", mode, &file_, ReadProc, WriteProc, SeekProc, CloseProc,
                                        SizeProc, MapProc, UnmapProc, options);
        tiff::TIFFOpenOptionsFree(options);
    }
    ~TiffFile() {
        if (tiff_ != nullptr)
            tiff::TIFFClose(tiff_);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* get() const { return tiff_; }

private:
    MemoryFile file_;
    TIFF* tiff_ = nullptr;
};

template <class T>
T Field(TIFF* tiff, ttag_t tag, T fallback) {
    T value = fallback;
    return tiff::TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

enum class AlphaKind { kNone, kStraight, kPremultiplied };

// The layout of the current directory, as stored.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, compression = 0;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t orientation = kUpright;
    uint16_t colourSamples = 1; // grey and palette 1, RGB and YCbCr 3, CMYK 4
    AlphaKind alpha = AlphaKind::kNone;
    bool tiled = false;

    bool HasAlpha() const { return alpha != AlphaKind::kNone; }
    uint32_t ShownWidth() const { return SwapsSides(orientation) ? height : width; }
    uint32_t ShownHeight() const { return SwapsSides(orientation) ? width : height; }
};

uint16_t ColourSamples(TIFF* tiff, uint16_t photometric) {
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_MASK:
    case PHOTOMETRIC_LOGL:
        return 1;
    case PHOTOMETRIC_SEPARATED:
        return Field<uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK) == INKSET_CMYK
                   ? 4
                   : Field<uint16_t>(tiff, TIFFTAG_NUMBEROFINKS, 4);
    default:
        return 3;
    }
}

Result<Layout> ReadLayout(TIFF* tiff) {
    Layout l;
    if (tiff::TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width) != 1 ||
        tiff::TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height) != 1)
        return Damaged("the image has no size");
    VELL_RETURN_IF_ERROR(CheckImageSize(l.width, l.height));
    l.bits = Field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    l.samples = Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    l.photometric = Field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    l.planar = Field<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    l.compression = Field<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    l.sampleFormat = Field<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    l.orientation = ValidOrientation(Field<uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT));
    l.tiled = tiff::TIFFIsTiled(tiff) != 0;
    l.colourSamples = ColourSamples(tiff, l.photometric);
    if (l.samples < l.colourSamples)
        return Damaged("the pixels hold fewer samples than their colours need");
    if (l.samples > kMaxSamplesPerPixel)
        return Status(err::kFeatureUnsupported, "TIFF: the pixels hold more samples than are read");
    // Alpha is the first extra sample, when the pixels have room for one after their colours: an extra
    // sample that the sample count does not hold is not there.
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (l.samples > l.colourSamples &&
        tiff::TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 && extraCount > 0 &&
        extra != nullptr) {
        if (extra[0] == EXTRASAMPLE_ASSOCALPHA)
            l.alpha = AlphaKind::kPremultiplied;
        else if (extra[0] == EXTRASAMPLE_UNASSALPHA)
            l.alpha = AlphaKind::kStraight;
    }
    return l;
}

Status OpenDirectory(TIFF* tiff, uint32_t index) {
    if (tiff == nullptr) {
        VELL_RETURN_IF_ERROR(LoadTiff());
        return Damaged("not a TIFF file");
    }
    if (index > 0 && tiff::TIFFSetDirectory(tiff, static_cast<tdir_t>(index)) != 1)
        return Status(err::kParamError, "TIFF: there is no such image");
    return Status::Ok();
}

Result<ImageInfo> ReadInfo(ByteView data, uint32_t index) {
    TiffFile file(MemoryFile(data), "rm");
    VELL_RETURN_IF_ERROR(OpenDirectory(file.get(), index));
    Result<Layout> l = ReadLayout(file.get());
    if (!l)
        return l.status();
    ImageInfo info;
    info.width = l->ShownWidth();
    info.height = l->ShownHeight();
    info.hasAlpha = l->HasAlpha();
    const int bits = std::min<int>(l->bits, 8);
    switch (l->photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        info.depth = static_cast<int16_t>(info.hasAlpha ? 32 : kGreyDepthBase + bits);
        break;
    case PHOTOMETRIC_PALETTE:
        info.depth = static_cast<int16_t>(bits);
        break;
    case PHOTOMETRIC_SEPARATED:
        info.depth = 32;
        break;
    default:
        info.depth = info.hasAlpha ? 32 : 24;
    }
    float x = 0, y = 0;
    if (tiff::TIFFGetField(file.get(), TIFFTAG_XRESOLUTION, &x) == 1 &&
        tiff::TIFFGetField(file.get(), TIFFTAG_YRESOLUTION, &y) == 1 && x > 0 && y > 0 && std::isfinite(x) &&
        std::isfinite(y)) {
        const uint16_t unit = Field<uint16_t>(file.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (unit != RESUNIT_NONE) {
            const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
            info.hRes = (SwapsSides(l->orientation) ? y : x) * perInch;
            info.vRes = (SwapsSides(l->orientation) ? x : y) * perInch;
        }
    }
    if (l->compression == COMPRESSION_JPEG || l->compression == COMPRESSION_OJPEG)
        info.quality = kHighQuality;
    // The count walks the directory chain; libtiff stops at a loop.
    info.imageCount = std::max<uint32_t>(1, tiff::TIFFNumberOfDirectories(file.get()));
    return info;
}

// Whether the samples are ones the decoder below reads: unsigned integers of 1 to 32 bits or floating
// point of 32 or 64 bits, in grey, palette, RGB (YCbCr as libtiff's JPEG codec turns it into RGB) or
// CMYK. Any other layout goes through libtiff's RGBA reader.
bool DecodesItself(const Layout& l) {
    const bool integers =
        l.sampleFormat == SAMPLEFORMAT_UINT &&
        (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16 || l.bits == 32);
    const bool floats = l.sampleFormat == SAMPLEFORMAT_IEEEFP && (l.bits == 32 || l.bits == 64);
    if ((!integers && !floats) || l.compression == COMPRESSION_OJPEG)
        return false;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
        return true;
    case PHOTOMETRIC_PALETTE:
        return integers && l.bits <= 16;
    case PHOTOMETRIC_SEPARATED:
        return l.colourSamples == 4;
    case PHOTOMETRIC_YCBCR:
        return l.compression == COMPRESSION_JPEG && l.bits == 8 && l.planar == PLANARCONFIG_CONTIG;
    default:
        return false;
    }
}

inline uint8_t To8(uint32_t wide) {
    return static_cast<uint8_t>((wide * 255 + 32767) / 65535);
}

// Samples widened to 16 bits (palette indices as they are): count samples from `in`, written `stride`
// apart into `out`.
void Unpack(const uint8_t* in, size_t count, size_t stride, uint16_t* out, const Layout& l, bool scale) {
    switch (l.bits) {
    case 8:
        for (size_t i = 0; i < count; ++i)
            out[i * stride] = uint16_t(scale ? in[i] * 257 : in[i]);
        return;
    case 16:
        for (size_t i = 0; i < count; ++i)
            std::memcpy(&out[i * stride], in + 2 * i, 2);
        return;
    case 32:
        for (size_t i = 0; i < count; ++i) {
            if (l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
                float v;
                std::memcpy(&v, in + 4 * i, 4);
                out[i * stride] = v > 0 ? uint16_t(std::lround(std::min(v, 1.0f) * 65535.0f)) : 0;
            } else {
                uint32_t v;
                std::memcpy(&v, in + 4 * i, 4);
                out[i * stride] = uint16_t(v >> 16);
            }
        }
        return;
    case 64:
        for (size_t i = 0; i < count; ++i) {
            double v;
            std::memcpy(&v, in + 8 * i, 8);
            out[i * stride] = v > 0 ? uint16_t(std::lround(std::min(v, 1.0) * 65535.0)) : 0;
        }
        return;
    default: { // 1, 2 or 4 bits, the first sample in the high bits of its byte
        const uint32_t most = (1u << l.bits) - 1, perByte = 8u / l.bits;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t shift = 8 - l.bits * uint32_t(i % perByte + 1);
            const uint32_t v = (in[i / perByte] >> shift) & most;
            out[i * stride] = uint16_t(scale ? v * 65535 / most : v);
        }
    }
    }
}

// The stored rows, band by band: a band is a strip, or a row of tiles, of every plane. Rows are read in
// order from the top.
class BandReader {
public:
    BandReader(TIFF* tiff, const Layout& l) : tiff_(tiff), layout_(l) {}

    // Allocates the band and tile buffers when they fit in `budget` bytes together.
    Status Open(uint64_t budget) {
        planes_ = layout_.planar == PLANARCONFIG_SEPARATE ? layout_.samples : 1;
        const uint64_t samplesPerPlaneRow = uint64_t{layout_.width} * (planes_ == 1 ? layout_.samples : 1);
        const uint64_t needed = (samplesPerPlaneRow * layout_.bits + 7) / 8;
        if (layout_.tiled) {
            if (tiff::TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth_) != 1 ||
                tiff::TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &bandRows_) != 1 || tileWidth_ == 0 ||
                bandRows_ == 0 || tileWidth_ % 8 != 0)
                return Damaged("the tiles have no size");
            tileRowBytes_ = static_cast<uint64_t>(tiff::TIFFTileRowSize64(tiff_));
            planeRowBytes_ = needed;
            tile_.resize(0);
        } else {
            bandRows_ =
                std::min(Field<uint32_t>(tiff_, TIFFTAG_ROWSPERSTRIP, layout_.height), layout_.height);
            planeRowBytes_ = static_cast<uint64_t>(tiff::TIFFScanlineSize64(tiff_));
        }
        if (bandRows_ == 0 || planeRowBytes_ < needed || planeRowBytes_ == 0)
            return Damaged("the image data is damaged");
        const uint64_t bandBytes = uint64_t{planes_} * std::min(bandRows_, layout_.height) * planeRowBytes_;
        const uint64_t tileBytes = layout_.tiled ? static_cast<uint64_t>(tiff::TIFFTileSize64(tiff_)) : 0;
        if (bandBytes > budget || tileBytes > budget - bandBytes)
            return TooLarge();
        try {
            band_.resize(static_cast<size_t>(bandBytes));
            tile_.resize(static_cast<size_t>(tileBytes));
        } catch (const std::bad_alloc&) {
            return Status(err::kMemoryFull);
        }
        return Status::Ok();
    }

    uint16_t Planes() const { return planes_; }

    // The bytes of row y in plane p; rows are asked for in order.
    Result<const uint8_t*> Row(uint32_t y, uint16_t plane) {
        const uint32_t band = y / bandRows_;
        if (band != loadedBand_) {
            VELL_RETURN_IF_ERROR(LoadBand(band));
            loadedBand_ = band;
        }
        const size_t rowsInBand = std::min(bandRows_, layout_.height);
        return band_.data() + (size_t{plane} * rowsInBand + (y - band * bandRows_)) * planeRowBytes_;
    }

private:
    Status LoadBand(uint32_t band) {
        const uint32_t top = band * bandRows_;
        const uint32_t rows = std::min(bandRows_, layout_.height - top);
        const size_t rowsInBand = std::min(bandRows_, layout_.height);
        for (uint16_t p = 0; p < planes_; ++p) {
            uint8_t* planeBand = band_.data() + size_t{p} * rowsInBand * planeRowBytes_;
            if (!layout_.tiled) {
                const tmsize_t size = static_cast<tmsize_t>(size_t{rows} * planeRowBytes_);
                if (tiff::TIFFReadEncodedStrip(tiff_, tiff::TIFFComputeStrip(tiff_, top, p), planeBand,
                                               size) != size)
                    return Damaged("the image data is damaged");
                continue;
            }
            const uint64_t pixelBits = uint64_t{layout_.bits} * (planes_ == 1 ? layout_.samples : 1);
            for (uint32_t x = 0; x < layout_.width; x += tileWidth_) {
                if (tiff::TIFFReadEncodedTile(tiff_, tiff::TIFFComputeTile(tiff_, x, top, 0, p), tile_.data(),
                                              static_cast<tmsize_t>(tile_.size())) < 0)
                    return Damaged("the image data is damaged");
                const uint64_t offset = uint64_t{x} * pixelBits / 8;
                const size_t length = static_cast<size_t>(std::min(tileRowBytes_, planeRowBytes_ - offset));
                for (uint32_t r = 0; r < rows; ++r)
                    std::memcpy(planeBand + r * planeRowBytes_ + offset, tile_.data() + r * tileRowBytes_,
                                length);
            }
        }
        return Status::Ok();
    }

    TIFF* tiff_;
    Layout layout_;
    uint16_t planes_ = 1;
    uint32_t bandRows_ = 0, tileWidth_ = 0;
    uint64_t planeRowBytes_ = 0, tileRowBytes_ = 0;
    std::vector<uint8_t> band_, tile_;
    uint32_t loadedBand_ = UINT32_MAX;
};

// The stored rows of the layouts DecodesItself takes, as 8-bit RGBA with straight alpha. Samples are
// widened to 16 bits first, so that premultiplied colours are divided out and 16-bit and floating-point
// colours are narrowed once, from their full precision.
class SampleRows final : public RowSource {
public:
    SampleRows(std::unique_ptr<TiffFile> file, const Layout& l)
        : RowSource(l.width, l.height, l.HasAlpha()), file_(std::move(file)), layout_(l),
          bands_(file_->get(), l) {}

    Status Open() {
        TIFF* tiff = file_->get();
        if (layout_.photometric == PHOTOMETRIC_YCBCR) {
            tiff::TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            layout_.photometric = PHOTOMETRIC_RGB;
        }
        if (layout_.photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (tiff::TIFFGetField(tiff, TIFFTAG_COLORMAP, &r, &g, &b) != 1)
                return Damaged("the palette is missing");
            const size_t colours = size_t{1} << layout_.bits;
            for (size_t i = 0; i < colours; ++i)
                palette_.push_back({To8(r[i]), To8(g[i]), To8(b[i]), 255});
        }
        // The widened row and the bands share one limit: a small file may declare rows of thousands of
        // samples a pixel.
        const uint64_t wideBytes = uint64_t{Width()} * layout_.samples * sizeof(uint16_t);
        if (wideBytes > uint64_t(kMaxSingleAllocation))
            return TooLarge();
        VELL_RETURN_IF_ERROR(bands_.Open(uint64_t(kMaxSingleAllocation) - wideBytes));
        try {
            wide_.resize(size_t{Width()} * layout_.samples);
        } catch (const std::bad_alloc&) {
            return Status(err::kMemoryFull);
        }
        return Status::Ok();
    }

    Status ReadRow(uint8_t* row) override {
        if (next_ >= Height())
            return Status(err::kEndOfFile);
        const uint32_t y = next_++;
        const bool palette = layout_.photometric == PHOTOMETRIC_PALETTE;
        for (uint16_t p = 0; p < bands_.Planes(); ++p) {
            Result<const uint8_t*> in = bands_.Row(y, p);
            if (!in)
                return in.status();
            if (bands_.Planes() == 1)
                Unpack(*in, wide_.size(), 1, wide_.data(), layout_, !palette);
            else
                Unpack(*in, Width(), layout_.samples, wide_.data() + p, layout_, !palette);
        }
        const uint16_t* s = wide_.data();
        for (uint32_t x = 0; x < Width(); ++x, s += layout_.samples, row += 4)
            Compose(s, row);
        return Status::Ok();
    }

private:
    void Compose(const uint16_t* s, uint8_t* out) const {
        uint32_t c[3];
        switch (layout_.photometric) {
        case PHOTOMETRIC_PALETTE: {
            const Rgba colour = s[0] < palette_.size() ? palette_[s[0]] : Rgba{0, 0, 0, 255};
            out[0] = colour.r, out[1] = colour.g, out[2] = colour.b, out[3] = 255;
            return;
        }
        case PHOTOMETRIC_MINISWHITE:
            c[0] = c[1] = c[2] = 65535u - s[0];
            break;
        case PHOTOMETRIC_MINISBLACK:
            c[0] = c[1] = c[2] = s[0];
            break;
        case PHOTOMETRIC_SEPARATED: // ink: C, M, Y, then K
            for (int i = 0; i < 3; ++i)
                c[i] = (65535u - s[i]) * (65535u - s[3]) / 65535u;
            break;
        default:
            c[0] = s[0], c[1] = s[1], c[2] = s[2];
        }
        uint32_t alpha = 65535;
        if (layout_.alpha != AlphaKind::kNone) {
            alpha = s[layout_.colourSamples];
            if (layout_.alpha == AlphaKind::kPremultiplied)
                for (uint32_t& v : c)
                    v = alpha == 0 ? 0 : std::min<uint32_t>(65535, (v * 65535 + alpha / 2) / alpha);
        }
        out[0] = To8(c[0]), out[1] = To8(c[1]), out[2] = To8(c[2]), out[3] = To8(alpha);
    }

    std::unique_ptr<TiffFile> file_;
    Layout layout_;
    BandReader bands_;
    std::vector<Rgba> palette_;
    std::vector<uint16_t> wide_;
    uint32_t next_ = 0;
};

// Any other layout through libtiff's RGBA reader, which gives alpha premultiplied, as stored (its own
// orientation handling does not transpose; the orientation is applied with every other layout's).
Result<Image> ReadThroughRgbaReader(TIFF* tiff, const Layout& l) {
    char message[1024] = {};
    if (tiff::TIFFRGBAImageOK(tiff, message) != 1)
        return Status(err::kFeatureUnsupported, std::string("TIFF: ") + message);
    TIFFRGBAImage reader{};
    if (tiff::TIFFRGBAImageBegin(&reader, tiff, 0, message) != 1)
        return Status(err::kFeatureUnsupported, std::string("TIFF: ") + message);
    reader.req_orientation = reader.orientation;
    const bool alpha = reader.alpha != 0;
    Result<Image> image = Image::Create(l.width, l.height, alpha);
    // The raster's 32-bit pixels hold red in the low byte: in memory they read red, green, blue, alpha.
    static_assert(std::endian::native == std::endian::little);
    const bool read = image && tiff::TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(image->Pixels()),
                                                      l.width, l.height) == 1;
    tiff::TIFFRGBAImageEnd(&reader);
    if (!image)
        return image;
    if (!read)
        return Damaged("the image data is damaged");
    if (!alpha)
        return image;
    for (uint32_t y = 0; y < image->Height(); ++y) {
        uint8_t* p = image->Row(y);
        for (uint32_t x = 0; x < image->Width(); ++x, p += 4) {
            const uint32_t a = p[3];
            if (a != 0 && a != 255)
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[c] * 255 + a / 2) / a));
        }
    }
    return image;
}

Result<std::unique_ptr<RowSource>> OpenRows(ByteView data, uint32_t index) {
    auto file = std::make_unique<TiffFile>(MemoryFile(data), "rm");
    VELL_RETURN_IF_ERROR(OpenDirectory(file->get(), index));
    Result<Layout> l = ReadLayout(file->get());
    if (!l)
        return l.status();
    std::unique_ptr<RowSource> stored;
    if (DecodesItself(*l)) {
        auto rows = std::make_unique<SampleRows>(std::move(file), *l);
        VELL_RETURN_IF_ERROR(rows->Open());
        stored = std::move(rows);
    } else {
        Result<Image> image = ReadThroughRgbaReader(file->get(), *l);
        if (!image)
            return image.status();
        stored = RowsOf(std::move(*image));
    }
    return OrientRows(std::move(stored), l->orientation);
}

Bytes ReadColourProfile(ByteView data, uint32_t index) {
    TiffFile file(MemoryFile(data), "rm");
    if (!OpenDirectory(file.get(), index).ok())
        return {};
    uint32_t length = 0;
    const uint8_t* profile = nullptr;
    if (tiff::TIFFGetField(file.get(), TIFFTAG_ICCPROFILE, &length, &profile) != 1 || profile == nullptr)
        return {};
    return Bytes(profile, profile + length);
}

// ---- Writing ----

constexpr int16_t kDepths[] = {24, 32, 40, 8, 4, 1};

Result<Bytes> Encode(RowSource& rows, const EncodeOptions& options) {
    int16_t depth = ChooseDepth(kDepths, options);
    if (!options.depth && rows.HasAlpha())
        depth = 32;
    const uint32_t w = rows.Width(), h = rows.Height();
    IndexedImage indexed;
    if (IsIndexedDepth(depth) && depth != 1) {
        Result<Image> image = ReadImage(rows);
        if (!image)
            return image.status();
        Result<IndexedImage> q = Quantize(*image, 1u << depth);
        if (!q)
            return q.status();
        indexed = std::move(*q);
    }
    const uint16_t samples = depth == 32 ? 4 : depth == 24 ? 3 : 1;
    const uint16_t bits = depth == 1 ? 1 : depth == 4 ? 4 : 8;
    const uint16_t photometric = depth == 24 || depth == 32  ? PHOTOMETRIC_RGB
                                 : depth == 40 || depth == 1 ? PHOTOMETRIC_MINISBLACK
                                                             : PHOTOMETRIC_PALETTE;

    Bytes out;
    {
        TiffFile file(MemoryFile(out), "w");
        TIFF* tiff = file.get();
        if (tiff == nullptr) {
            VELL_RETURN_IF_ERROR(LoadTiff());
            return Status(err::kMemoryFull);
        }
        tiff::TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
        tiff::TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
        tiff::TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        tiff::TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        tiff::TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
        tiff::TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        tiff::TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        tiff::TIFFSetField(tiff, TIFFTAG_COMPRESSION,
                           options.packBits.value_or(false) ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
        tiff::TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(options.hRes));
        tiff::TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(options.vRes));
        tiff::TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        tiff::TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, tiff::TIFFDefaultStripSize(tiff, 0));
        const ByteView profile =
            ProfileForOutput(options.colourProfile, photometric == PHOTOMETRIC_MINISBLACK);
        if (!profile.empty())
            tiff::TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()),
                               profile.data());
        // Of a PNG's colour chunks TIFF has a place for the chromaticities (of colour pixels); neither the
        // gamma nor the sRGB intent has a tag.
        if (options.colourDescription.chromaticities && photometric == PHOTOMETRIC_RGB) {
            const auto& c = *options.colourDescription.chromaticities;
            float white[2], primaries[6];
            for (size_t i = 0; i < 2; ++i)
                white[i] = float(c[i]) / 100000.0f;
            for (size_t i = 0; i < 6; ++i)
                primaries[i] = float(c[2 + i]) / 100000.0f;
            tiff::TIFFSetField(tiff, TIFFTAG_WHITEPOINT, white);
            tiff::TIFFSetField(tiff, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
        }
        if (depth == 32) {
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            tiff::TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        std::vector<uint16_t> map[3];
        if (photometric == PHOTOMETRIC_PALETTE) {
            for (auto& channel : map)
                channel.assign(size_t{1} << bits, 0);
            for (size_t i = 0; i < indexed.palette.size(); ++i) {
                map[0][i] = uint16_t(indexed.palette[i].r * 257);
                map[1][i] = uint16_t(indexed.palette[i].g * 257);
                map[2][i] = uint16_t(indexed.palette[i].b * 257);
            }
            tiff::TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        }
        std::vector<uint8_t> rgba(size_t{w} * 4), line(size_t{w} * 4);
        for (uint32_t y = 0; y < h; ++y) {
            if (photometric != PHOTOMETRIC_PALETTE) {
                VELL_RETURN_IF_ERROR(rows.ReadRow(rgba.data()));
                if (depth != 32 && rows.HasAlpha())
                    FlattenRowOnWhite(rgba.data(), w);
            }
            const uint8_t* p = rgba.data();
            std::fill(line.begin(), line.end(), 0);
            for (uint32_t x = 0; x < w; ++x, p += 4) {
                switch (depth) {
                case 32:
                    std::memcpy(&line[4 * size_t{x}], p, 4);
                    break;
                case 24:
                    std::memcpy(&line[3 * size_t{x}], p, 3);
                    break;
                case 40:
                    line[x] = Luma(p[0], p[1], p[2]);
                    break;
                case 1:
                    if (Luma(p[0], p[1], p[2]) >= 128)
                        line[x / 8] |= uint8_t(0x80 >> (x % 8));
                    break;
                default: {
                    const uint8_t index = indexed.indices[size_t{y} * w + x];
                    line[bits == 4 ? x / 2 : x] |= bits == 4 ? uint8_t(index << (x % 2 == 0 ? 4 : 0)) : index;
                }
                }
            }
            if (tiff::TIFFWriteScanline(tiff, line.data(), y, 0) != 1)
                return Status(err::kMemoryFull, "TIFF: the image could not be written");
        }
        if (tiff::TIFFFlush(tiff) != 1)
            return Status(err::kMemoryFull, "TIFF: the image could not be written");
    }
    return out;
}

// The text tags of the first directory, in the order of this table.
constexpr std::pair<ttag_t, FourCC> kTextTags[] = {
    {TIFFTAG_DOCUMENTNAME, kItemName},
    {TIFFTAG_IMAGEDESCRIPTION, kItemDescription},
    {TIFFTAG_ARTIST, kItemAuthor},
    {TIFFTAG_COPYRIGHT, kItemCopyright},
    {TIFFTAG_DATETIME, kItemCreationDate},
    {TIFFTAG_SOFTWARE, kItemSoftware},
    {TIFFTAG_MAKE, kItemMake},
    {TIFFTAG_MODEL, kItemModel},
    {TIFFTAG_HOSTCOMPUTER, kItemHostComputer},
};

std::vector<TextItem> ReadTextItems(ByteView data) {
    std::vector<TextItem> items;
    TiffFile file(MemoryFile(data), "rm");
    if (file.get() == nullptr)
        return items;
    for (const auto& [tag, type] : kTextTags) {
        const char* text = nullptr;
        if (tiff::TIFFGetField(file.get(), tag, &text) == 1 && text != nullptr)
            items.push_back(
                {type, TextItemFromBytes(reinterpret_cast<const uint8_t*>(text), std::strlen(text))});
    }
    return items;
}

} // namespace
} // namespace tiff_codec

extern const ImageCodec kTiffCodec;
const ImageCodec kTiffCodec = {tiff_codec::Matches,
                               tiff_codec::ReadInfo,
                               tiff_codec::OpenRows,
                               tiff_codec::Encode,
                               tiff_codec::kDepths,
                               false,
                               false,
                               true,
                               tiff_codec::ReadTextItems,
                               tiff_codec::ReadColourProfile,
                               nullptr};

} // namespace vell::images
