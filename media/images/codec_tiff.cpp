// TIFF through libtiff. Every directory of a file is an image. Strips of 8-bit RGB, RGB with alpha, grey
// and palette samples stream row by row; every other layout (tiles, 16-bit samples, CMYK, YCbCr, bilevel,
// separate planes) goes through libtiff's RGBA reader. Writes 24 bits, 32 bits with alpha, grey 8 bits
// (depth 40), bilevel (depth 1) and a palette of 16 or 256 colours (depths 4 and 8), PackBits-compressed
// when packBits is set.
#include "media/images/byte_stream.h"
#include "media/images/image_codec.h"
#include "media/images/memory_file.h"
#include "media/images/palette.h"
#include "media/images/text_items.h"

#include <tiffio.h>

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace vell::images {
namespace {

// The largest block libtiff may allocate at once for one file.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

Status Damaged(const char* what) {
    return Status(err::kBadImageDescription, std::string("TIFF: ") + what);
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
    TiffFile(MemoryFile file, const char* mode) : file_(file) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr)
            return;
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreMessage, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
        tiff_ = TIFFClientOpenExt("memory", mode, &file_, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffFile() {
        if (tiff_ != nullptr)
            TIFFClose(tiff_);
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
    return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

// The layout of the current directory.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, compression = 0;
    bool alpha = false;
    bool tiled = false;
};

Result<Layout> ReadLayout(TIFF* tiff) {
    Layout l;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height) != 1)
        return Damaged("the image has no size");
    VELL_RETURN_IF_ERROR(CheckImageSize(l.width, l.height));
    l.bits = Field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    l.samples = Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    l.photometric = Field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    l.planar = Field<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    l.compression = Field<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    l.tiled = TIFFIsTiled(tiff) != 0;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 && extraCount > 0)
        l.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
    return l;
}

Status OpenDirectory(TIFF* tiff, uint32_t index) {
    if (tiff == nullptr)
        return Damaged("not a TIFF file");
    if (index > 0 && TIFFSetDirectory(tiff, static_cast<tdir_t>(index)) != 1)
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
    info.width = l->width;
    info.height = l->height;
    info.hasAlpha = l->alpha;
    const int bits = std::min<int>(l->bits, 8);
    switch (l->photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        info.depth = static_cast<int16_t>(l->alpha ? 32 : kGreyDepthBase + bits);
        break;
    case PHOTOMETRIC_PALETTE:
        info.depth = static_cast<int16_t>(bits);
        break;
    case PHOTOMETRIC_SEPARATED:
        info.depth = 32;
        break;
    default:
        info.depth = l->alpha ? 32 : 24;
    }
    float x = 0, y = 0;
    if (TIFFGetField(file.get(), TIFFTAG_XRESOLUTION, &x) == 1 &&
        TIFFGetField(file.get(), TIFFTAG_YRESOLUTION, &y) == 1 && x > 0 && y > 0 && std::isfinite(x) &&
        std::isfinite(y)) {
        const uint16_t unit = Field<uint16_t>(file.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (unit != RESUNIT_NONE) {
            const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
            info.hRes = x * perInch;
            info.vRes = y * perInch;
        }
    }
    if (l->compression == COMPRESSION_JPEG || l->compression == COMPRESSION_OJPEG)
        info.quality = kHighQuality;
    // The count walks the directory chain; libtiff stops at a loop.
    info.imageCount = std::max<uint32_t>(1, TIFFNumberOfDirectories(file.get()));
    return info;
}

// Strips of 8-bit contiguous samples, read one scanline at a time.
class ScanlineRows final : public RowSource {
public:
    ScanlineRows(std::unique_ptr<TiffFile> file, const Layout& l)
        : RowSource(l.width, l.height, l.alpha), file_(std::move(file)), layout_(l),
          line_(static_cast<size_t>(TIFFScanlineSize64(file_->get()))) {
        if (l.photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (TIFFGetField(file_->get(), TIFFTAG_COLORMAP, &r, &g, &b) == 1) {
                auto narrow = [](uint16_t v) { return static_cast<uint8_t>((v + 128) / 257); };
                for (size_t i = 0; i < 256; ++i)
                    palette_.push_back({narrow(r[i]), narrow(g[i]), narrow(b[i]), 255});
            }
        }
    }

    Status ReadRow(uint8_t* row) override {
        if (next_ >= Height())
            return Status(err::kEndOfFile);
        if (line_.size() < size_t{Width()} * layout_.samples ||
            TIFFReadScanline(file_->get(), line_.data(), next_, 0) != 1)
            return Damaged("the image data is damaged");
        ++next_;
        const uint8_t* in = line_.data();
        const uint16_t n = layout_.samples;
        for (uint32_t x = 0; x < Width(); ++x, in += n, row += 4) {
            if (layout_.photometric == PHOTOMETRIC_PALETTE) {
                const Rgba c = in[0] < palette_.size() ? palette_[in[0]] : Rgba{};
                row[0] = c.r, row[1] = c.g, row[2] = c.b, row[3] = 255;
            } else if (layout_.photometric == PHOTOMETRIC_RGB) {
                row[0] = in[0], row[1] = in[1], row[2] = in[2], row[3] = layout_.alpha ? in[3] : 255;
            } else {
                const uint8_t v = layout_.photometric == PHOTOMETRIC_MINISWHITE ? 255 - in[0] : in[0];
                row[0] = row[1] = row[2] = v;
                row[3] = layout_.alpha && n > 1 ? in[1] : 255;
            }
        }
        return Status::Ok();
    }

private:
    std::unique_ptr<TiffFile> file_;
    Layout layout_;
    std::vector<uint8_t> line_;
    std::vector<Rgba> palette_;
    uint32_t next_ = 0;
};

bool Streams(const Layout& l) {
    if (l.tiled || l.bits != 8 || l.planar != PLANARCONFIG_CONTIG || l.compression == COMPRESSION_JPEG ||
        l.compression == COMPRESSION_OJPEG)
        return false;
    switch (l.photometric) {
    case PHOTOMETRIC_RGB:
        return l.samples == 3 || (l.samples == 4 && l.alpha);
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return l.samples == 1 || (l.samples == 2 && l.alpha);
    case PHOTOMETRIC_PALETTE:
        return l.samples == 1;
    default:
        return false;
    }
}

// libtiff's RGBA reader gives alpha premultiplied; images store it straight.
void Unpremultiply(Image& image) {
    for (uint32_t y = 0; y < image.Height(); ++y) {
        uint8_t* p = image.Row(y);
        for (uint32_t x = 0; x < image.Width(); ++x, p += 4) {
            const uint32_t a = p[3];
            if (a == 0 || a == 255)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[c] * 255 + a / 2) / a));
        }
    }
}

Result<std::unique_ptr<RowSource>> OpenRows(ByteView data, uint32_t index) {
    auto file = std::make_unique<TiffFile>(MemoryFile(data), "rm");
    VELL_RETURN_IF_ERROR(OpenDirectory(file->get(), index));
    Result<Layout> l = ReadLayout(file->get());
    if (!l)
        return l.status();
    if (Streams(*l))
        return std::unique_ptr<RowSource>(std::make_unique<ScanlineRows>(std::move(file), *l));
    char message[1024] = {};
    if (TIFFRGBAImageOK(file->get(), message) != 1)
        return Status(err::kFeatureUnsupported, std::string("TIFF: ") + message);
    Result<Image> image = Image::Create(l->width, l->height, l->alpha);
    if (!image)
        return image.status();
    // The raster's 32-bit pixels hold red in the low byte: in memory they read red, green, blue, alpha.
    static_assert(std::endian::native == std::endian::little);
    if (TIFFReadRGBAImageOriented(file->get(), l->width, l->height,
                                  reinterpret_cast<uint32_t*>(image->Pixels()), ORIENTATION_TOPLEFT, 1) != 1)
        return Damaged("the image data is damaged");
    if (l->alpha)
        Unpremultiply(*image);
    return RowsOf(std::move(*image));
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
        if (tiff == nullptr)
            return Status(err::kMemoryFull);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION,
                     options.packBits.value_or(false) ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(options.hRes));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(options.vRes));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
        if (depth == 32) {
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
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
            TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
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
            if (TIFFWriteScanline(tiff, line.data(), y, 0) != 1)
                return Status(err::kMemoryFull, "TIFF: the image could not be written");
        }
        if (TIFFFlush(tiff) != 1)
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
        if (TIFFGetField(file.get(), tag, &text) == 1 && text != nullptr)
            items.push_back(
                {type, TextItemFromBytes(reinterpret_cast<const uint8_t*>(text), std::strlen(text))});
    }
    return items;
}

} // namespace

extern const ImageCodec kTiffCodec;
const ImageCodec kTiffCodec = {Matches, ReadInfo, OpenRows, Encode,       kDepths,
                               false,   false,    true,     ReadTextItems};

} // namespace vell::images
