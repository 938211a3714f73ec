// GIF through giflib. Every image of the file counts; image N is shown as a viewer shows it: the images
// before it drawn on the logical screen in turn, each at its position and disposed of as its control
// extension says (kept, cleared or restored), then image N over them; the screen is transparent where no
// image has drawn and where an image's transparent colour is. The screen that the images before the one
// opened left is kept for the next image of the same file, so that a walk through an animation draws each
// image about twice, not all the images before it every time. Written with a palette of up to 2^depth
// colours (depth 1 to 8, default 8), transparency for pixels whose alpha is below 128, interlaced when
// interlace is set.
#include "media/images/gif_library.h"
#include "media/images/image_codec.h"
#include "media/images/memory_file.h"
#include "media/images/palette.h"
#include "media/images/text_items.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace vell::images {
// Each codec's own names, apart from those of the others where files are compiled together.
namespace gif_codec {
namespace {

// The most images counted or skipped in one file.
constexpr uint32_t kMaxImages = 65535;

// Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd
// from 1.
constexpr int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};

// How an image is disposed of before the next is drawn (the control extension's disposal method).
constexpr int kDisposeToBackground = 2, kDisposeToPrevious = 3;

// What an image's graphic control extension says of it.
struct FrameControl {
    int transparent = -1; // the transparent colour's index; -1 for none
    int disposal = 0;
};

Status Damaged(const char* what) {
    return Status(err::kBadImageDescription, std::string("GIF: ") + what);
}

bool Matches(ByteView data) {
    return data.size() >= 6 &&
           (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    return static_cast<int>(static_cast<MemoryFile*>(gif->UserData)->Read(out, static_cast<size_t>(count)));
}

int WriteToMemory(GifFileType* gif, const GifByteType* in, int count) {
    return static_cast<int>(static_cast<MemoryFile*>(gif->UserData)->Write(in, static_cast<size_t>(count)));
}

// A giflib decoder on bytes in memory.
class GifReader {
public:
    explicit GifReader(ByteView data) : file_(data) {
        int error = 0;
        gif_ = gif::DGifOpen(&file_, ReadFromMemory, &error);
    }
    ~GifReader() {
        int error = 0;
        if (gif_ != nullptr)
            gif::DGifCloseFile(gif_, &error);
    }
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    GifFileType* get() const { return gif_; }

    // Moves on to the description of image `index` (at or after the current one), noting what its
    // control extension says; false at the end of the file or on damage.
    bool FindImage(uint32_t index, FrameControl& control) {
        control = {};
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (gif::DGifGetRecordType(gif_, &type) != GIF_OK)
                return false;
            if (type == TERMINATE_RECORD_TYPE) {
                ended_ = true;
                return false;
            }
            if (type == EXTENSION_RECORD_TYPE) {
                if (!ReadExtension(control))
                    return false;
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE || gif::DGifGetImageDesc(gif_) != GIF_OK)
                return false;
            if (imagesSeen_ == index)
                return true;
            if (!SkipImage())
                return false;
            control = {};
        }
    }

    // Passes over the pixels of the image found last.
    bool SkipImage() {
        if (++imagesSeen_ >= kMaxImages)
            return false;
        return SkipPixels();
    }

    // Counts the image found last once all its lines were decoded.
    bool ImageDecoded() {
        ForgetSavedImages();
        return ++imagesSeen_ < kMaxImages;
    }

    // Keeps the comments of the extensions read from now on.
    void KeepComments(std::vector<TextItem>* comments) { comments_ = comments; }

    bool Ended() const { return ended_; }
    uint32_t ImagesSeen() const { return imagesSeen_; }
    bool AnyTransparent() const { return anyTransparent_; }

private:
    bool ReadExtension(FrameControl& control) {
        int code = 0;
        GifByteType* block = nullptr;
        if (gif::DGifGetExtension(gif_, &code, &block) != GIF_OK)
            return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
            control.disposal = (block[1] >> 2) & 7;
            if ((block[1] & 1) != 0) {
                control.transparent = block[4];
                anyTransparent_ = true;
            }
        }
        std::string comment;
        const bool isComment = code == COMMENT_EXT_FUNC_CODE && comments_ != nullptr;
        while (block != nullptr) {
            if (isComment && comment.size() < kMaxTextItemBytes)
                comment.append(reinterpret_cast<const char*>(block + 1), block[0]);
            if (gif::DGifGetExtensionNext(gif_, &block) != GIF_OK)
                return false;
        }
        if (isComment)
            comments_->push_back(
                {kItemComment,
                 TextItemFromBytes(reinterpret_cast<const uint8_t*>(comment.data()), comment.size())});
        return true;
    }

    bool SkipPixels() {
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (gif::DGifGetCode(gif_, &codeSize, &block) != GIF_OK)
            return false;
        while (block != nullptr)
            if (gif::DGifGetCodeNext(gif_, &block) != GIF_OK)
                return false;
        ForgetSavedImages();
        return true;
    }

    // giflib keeps every image description it meets; only the current one matters.
    void ForgetSavedImages() {
        if (gif_->ImageCount > 1) {
            gif::GifFreeSavedImages(gif_);
            gif_->ImageCount = 0;
        }
    }

    MemoryFile file_;
    GifFileType* gif_ = nullptr;
    uint32_t imagesSeen_ = 0;
    std::vector<TextItem>* comments_ = nullptr;
    bool anyTransparent_ = false;
    bool ended_ = false;
};

// The colours of the image found last: its own table, or else the screen's.
const ColorMapObject* MapOf(const GifFileType* gif) {
    return gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
}

int BitsOf(const ColorMapObject* map) {
    return map != nullptr ? map->BitsPerPixel : 8;
}

Result<ImageInfo> ReadInfo(ByteView data, uint32_t index) {
    GifReader reader(data);
    GifFileType* gif = reader.get();
    if (gif == nullptr)
        return Damaged("not a GIF file");
    VELL_RETURN_IF_ERROR(CheckImageSize(uint32_t(gif->SWidth), uint32_t(gif->SHeight)));
    ImageInfo info;
    info.width = uint32_t(gif->SWidth);
    info.height = uint32_t(gif->SHeight);
    FrameControl control;
    // Walk every image: the count, and the depth of the asked one.
    bool found = false;
    for (uint32_t i = 0; reader.FindImage(i, control); ++i) {
        if (i == index) {
            found = true;
            info.depth = static_cast<int16_t>(BitsOf(MapOf(gif)));
        }
        if (!reader.SkipImage())
            break;
    }
    info.imageCount = reader.ImagesSeen();
    if (info.imageCount == 0)
        return Damaged("the file holds no image");
    if (!found)
        return Status(err::kParamError, "GIF: there is no such image");
    info.hasAlpha = reader.AnyTransparent();
    return info;
}

// Draws one line of palette indices of an image on its row of the screen (screenWidth pixels), except
// where its transparent colour is.
void DrawLine(const GifImageDesc& image, const ColorMapObject* map, int transparent,
              const GifPixelType* indices, uint8_t* row, uint32_t screenWidth) {
    for (int x = 0; x < image.Width; ++x) {
        const int64_t screenX = int64_t{image.Left} + x;
        if (screenX >= int64_t{screenWidth})
            break;
        if (indices[x] == transparent)
            continue;
        uint8_t* p = row + 4 * screenX;
        p[0] = p[1] = p[2] = 0;
        if (map != nullptr && indices[x] < map->ColorCount) {
            const GifColorType& c = map->Colors[indices[x]];
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
        }
        p[3] = 255;
    }
}

// The logical screen as the images before the one shown left it, as RGBA rows. A row is held only once
// an image draws on it, so memory follows the images there are, not the size the screen declares.
class Screen {
public:
    Screen(uint32_t width, uint32_t height) : width_(width), rows_(height) {}

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return uint32_t(rows_.size()); }
    // Row y, taken (transparent) when no image has drawn on it yet.
    uint8_t* Row(uint32_t y) {
        if (rows_[y].empty())
            rows_[y].resize(RowBytes());
        return rows_[y].data();
    }
    // Row y; null while no image has drawn on it.
    const uint8_t* DrawnRow(uint32_t y) const { return rows_[y].empty() ? nullptr : rows_[y].data(); }
    size_t RowBytes() const { return size_t{width_} * 4; }

    // Whether any pixel is (partly) transparent.
    bool AnyTransparent() const {
        for (const std::vector<uint8_t>& row : rows_) {
            if (row.empty())
                return true;
            for (size_t i = 3; i < row.size(); i += 4)
                if (row[i] != 255)
                    return true;
        }
        return false;
    }

    // The part of the screen an image covers: rows [top, bottom), bytes [left, right) of each.
    struct Area {
        uint32_t top, bottom;
        size_t left, right;
    };
    Area AreaOf(const GifImageDesc& image) const {
        const auto clip = [](int64_t v, uint32_t most) { return uint32_t(std::min<int64_t>(v, most)); };
        return {clip(image.Top, Height()), clip(int64_t{image.Top} + image.Height, Height()),
                size_t{clip(image.Left, width_)} * 4,
                size_t{clip(int64_t{image.Left} + image.Width, width_)} * 4};
    }

    // The pixels of an area, to be put back with Restore.
    std::vector<uint8_t> Save(const Area& area) {
        std::vector<uint8_t> saved;
        for (uint32_t y = area.top; y < area.bottom; ++y) {
            const uint8_t* row = Row(y);
            saved.insert(saved.end(), row + area.left, row + area.right);
        }
        return saved;
    }
    void Restore(const Area& area, const std::vector<uint8_t>& saved) {
        const uint8_t* from = saved.data();
        for (uint32_t y = area.top; y < area.bottom; ++y, from += area.right - area.left)
            std::memcpy(Row(y) + area.left, from, area.right - area.left);
    }
    void Clear(const Area& area) {
        for (uint32_t y = area.top; y < area.bottom; ++y)
            if (!rows_[y].empty())
                std::memset(rows_[y].data() + area.left, 0, area.right - area.left);
    }

private:
    uint32_t width_;
    std::vector<std::vector<uint8_t>> rows_;
};

// The screen as the images before image `index` of one file left it, kept from the last image opened so
// that a walk through an animation's images draws each image once more instead of all the images before it
// every time. One screen is kept, with the bytes of the last file opened: memory follows one image and one
// file.
class LastScreen {
public:
    // The file's screen kept before an image at or before `index`, and the image it lies before; none when
    // the screen kept is of another file or of a later image. A file is the same only when its bytes are
    // (a hash would let two files that share it draw each other's images). The screen is handed over, not
    // copied: the caller keeps its own screen in its place once it has drawn on it.
    std::optional<std::pair<Screen, uint32_t>> TakeBefore(ByteView file, uint32_t index) {
        std::lock_guard lock(mutex_);
        if (!screen_ || !SameFile(file) || index_ > index)
            return std::nullopt;
        std::pair<Screen, uint32_t> kept{std::move(*screen_), index_};
        screen_.reset();
        return kept;
    }

    void Keep(ByteView file, uint32_t index, const Screen& screen) {
        std::lock_guard lock(mutex_);
        if (!SameFile(file))
            file_.assign(file.begin(), file.end());
        index_ = index;
        screen_ = screen;
    }

private:
    bool SameFile(ByteView file) const {
        return file.size() == file_.size() && std::equal(file.begin(), file.end(), file_.begin());
    }

    std::mutex mutex_;
    std::vector<uint8_t> file_;
    uint32_t index_ = 0;
    std::optional<Screen> screen_;
};

LastScreen g_lastScreen;

// Draws the image found last on the screen and disposes of it as its control extension says.
Status DrawAndDispose(GifReader& reader, const FrameControl& control, Screen& screen) {
    GifFileType* gif = reader.get();
    const GifImageDesc image = gif->Image;
    VELL_RETURN_IF_ERROR(CheckImageSize(uint32_t(image.Width), uint32_t(image.Height)));
    const ColorMapObject* map = MapOf(gif);
    const Screen::Area area = screen.AreaOf(image);
    std::vector<uint8_t> saved;
    if (control.disposal == kDisposeToPrevious)
        saved = screen.Save(area);
    std::vector<GifPixelType> line(size_t(image.Width));
    for (int pass = 0; pass < (image.Interlace ? 4 : 1); ++pass)
        for (int y = image.Interlace ? kPassStart[pass] : 0; y < image.Height;
             y += image.Interlace ? kPassStep[pass] : 1) {
            if (gif::DGifGetLine(gif, line.data(), image.Width) != GIF_OK)
                return Damaged("the image data is damaged");
            const int64_t screenY = int64_t{image.Top} + y;
            if (screenY < int64_t{screen.Height()})
                DrawLine(image, map, control.transparent, line.data(), screen.Row(uint32_t(screenY)),
                         screen.Width());
        }
    if (!reader.ImageDecoded())
        return Damaged("the file holds too many images");
    if (control.disposal == kDisposeToBackground)
        screen.Clear(area);
    else if (control.disposal == kDisposeToPrevious)
        screen.Restore(area, saved);
    return Status::Ok();
}

// The rows of one image of a GIF drawn on its logical screen, over what the images before it left there.
// The image's own lines are not held whole: a plain image's lines are decoded as its rows are asked for,
// an interlaced image's lines (which come in four passes over the image) are kept as palette indices as
// they arrive.
class GifRows final : public RowSource {
public:
    GifRows(std::unique_ptr<GifReader> reader, std::unique_ptr<Screen> screen, int transparent, bool hasAlpha)
        : RowSource(uint32_t(reader->get()->SWidth), uint32_t(reader->get()->SHeight), hasAlpha),
          reader_(std::move(reader)), screen_(std::move(screen)), frame_(reader_->get()->Image),
          map_(MapOf(reader_->get())), transparent_(transparent) {}

    Status ReadRow(uint8_t* row) override {
        if (next_ >= Height())
            return Status(err::kEndOfFile);
        const uint32_t y = next_++;
        const uint8_t* before = screen_ != nullptr ? screen_->DrawnRow(y) : nullptr;
        if (before != nullptr)
            std::memcpy(row, before, size_t{Width()} * 4);
        else
            std::memset(row, 0, size_t{Width()} * 4);
        if (y < uint32_t(frame_.Top) || y - uint32_t(frame_.Top) >= uint32_t(frame_.Height))
            return Status::Ok();
        const uint32_t line = y - uint32_t(frame_.Top);
        const GifPixelType* indices = nullptr;
        if (frame_.Interlace) {
            if (lines_.empty())
                VELL_RETURN_IF_ERROR(ReadInterlacedLines());
            indices = lines_.data() + DeliveredPosition(line) * size_t(frame_.Width);
        } else {
            lines_.resize(size_t(frame_.Width));
            if (gif::DGifGetLine(reader_->get(), lines_.data(), frame_.Width) != GIF_OK)
                return Damaged("the image data is damaged");
            indices = lines_.data();
        }
        DrawLine(frame_, map_, transparent_, indices, row, Width());
        return Status::Ok();
    }

private:
    // Every line of an interlaced image in the order the passes deliver them; the store grows as the
    // lines are decoded.
    Status ReadInterlacedLines() {
        std::vector<GifPixelType> line(size_t(frame_.Width));
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kPassStart[pass]; y < frame_.Height; y += kPassStep[pass]) {
                if (gif::DGifGetLine(reader_->get(), line.data(), frame_.Width) != GIF_OK)
                    return Damaged("the image data is damaged");
                lines_.insert(lines_.end(), line.begin(), line.end());
            }
        return Status::Ok();
    }

    // Where line y of an interlaced image lies among the lines in the order they were delivered.
    size_t DeliveredPosition(uint32_t y) const {
        size_t before = 0;
        for (int pass = 0; pass < 4; ++pass) {
            const uint32_t start = uint32_t(kPassStart[pass]), step = uint32_t(kPassStep[pass]);
            if (y >= start && (y - start) % step == 0)
                return before + (y - start) / step;
            if (start < uint32_t(frame_.Height))
                before += (uint32_t(frame_.Height) - start + step - 1) / step;
        }
        return before;
    }

    std::unique_ptr<GifReader> reader_;
    std::unique_ptr<Screen> screen_; // null for the first image, drawn on an empty screen
    GifImageDesc frame_;
    const ColorMapObject* map_;
    int transparent_;
    std::vector<GifPixelType> lines_;
    uint32_t next_ = 0;
};

Result<std::unique_ptr<RowSource>> OpenRows(ByteView data, uint32_t index) {
    auto reader = std::make_unique<GifReader>(data);
    GifFileType* gif = reader->get();
    if (gif == nullptr)
        return Damaged("not a GIF file");
    VELL_RETURN_IF_ERROR(CheckImageSize(uint32_t(gif->SWidth), uint32_t(gif->SHeight)));
    // The images before the one shown are drawn from the screen kept of this file, where there is one.
    std::unique_ptr<Screen> screen;
    uint32_t first = 0;
    if (index > 0) {
        if (auto kept = g_lastScreen.TakeBefore(data, index)) {
            screen = std::make_unique<Screen>(std::move(kept->first));
            first = kept->second;
        } else {
            screen = std::make_unique<Screen>(uint32_t(gif->SWidth), uint32_t(gif->SHeight));
        }
    }
    FrameControl control;
    for (uint32_t i = first;; ++i) {
        if (!reader->FindImage(i, control))
            return reader->Ended() && reader->ImagesSeen() > 0
                       ? Status(err::kParamError, "GIF: there is no such image")
                       : Damaged("the image is damaged");
        if (i == index)
            break;
        VELL_RETURN_IF_ERROR(DrawAndDispose(*reader, control, *screen));
    }
    if (screen != nullptr)
        g_lastScreen.Keep(data, index, *screen);
    const GifImageDesc& frame = gif->Image;
    VELL_RETURN_IF_ERROR(CheckImageSize(uint32_t(frame.Width), uint32_t(frame.Height)));
    const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= gif->SWidth &&
                        frame.Height >= gif->SHeight && control.transparent < 0;
    const bool hasAlpha = !covers && (screen == nullptr || screen->AnyTransparent());
    return std::unique_ptr<RowSource>(
        std::make_unique<GifRows>(std::move(reader), std::move(screen), control.transparent, hasAlpha));
}

// ---- Writing ----

constexpr int16_t kDepths[] = {8, 1, 2, 4};

int BitsFor(size_t colours) {
    int bits = 1;
    while ((size_t{1} << bits) < colours)
        ++bits;
    return bits;
}

Result<Bytes> Encode(RowSource& rows, const EncodeOptions& options) {
    const int16_t depth = ChooseDepth(kDepths, options);
    Result<Image> image = ReadImage(rows);
    if (!image)
        return image.status();
    Result<IndexedImage> indexed = Quantize(*image, 1u << depth, image->HasAlpha());
    if (!indexed)
        return indexed.status();
    const int bits = BitsFor(indexed->palette.size());
    std::vector<GifColorType> colours(size_t{1} << bits);
    for (size_t i = 0; i < indexed->palette.size(); ++i)
        colours[i] = {indexed->palette[i].r, indexed->palette[i].g, indexed->palette[i].b};
    const int w = static_cast<int>(indexed->width), h = static_cast<int>(indexed->height);
    const bool interlace = options.interlace.value_or(false);
    const Status failed(err::kMemoryFull, "GIF: the image could not be written");

    Bytes out;
    MemoryFile file(out);
    int error = 0;
    GifFileType* gif = gif::EGifOpen(&file, WriteToMemory, &error);
    if (gif == nullptr)
        return failed;
    ColorMapObject* map = gif::GifMakeMapObject(1 << bits, colours.data());
    bool ok = map != nullptr;
    gif::EGifSetGifVersion(gif, indexed->transparentIndex >= 0);
    ok = ok && gif::EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    if (ok && indexed->transparentIndex >= 0) {
        const GifByteType control[4] = {1, 0, 0, GifByteType(indexed->transparentIndex)};
        ok = gif::EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && gif::EGifPutImageDesc(gif, 0, 0, w, h, interlace, nullptr) == GIF_OK;
    for (int pass = 0; ok && pass < (interlace ? 4 : 1); ++pass) {
        for (int y = interlace ? kPassStart[pass] : 0; ok && y < h; y += interlace ? kPassStep[pass] : 1) {
            auto* line = const_cast<GifPixelType*>(indexed->indices.data() + size_t(y) * size_t(w));
            ok = gif::EGifPutLine(gif, line, w) == GIF_OK;
        }
    }
    ok = gif::EGifCloseFile(gif, &error) == GIF_OK && ok;
    gif::GifFreeMapObject(map);
    if (!ok)
        return failed;
    return out;
}

// The comment extensions of every image's blocks, each one item; what was read before damage is kept.
std::vector<TextItem> ReadTextItems(ByteView data) {
    std::vector<TextItem> items;
    GifReader reader(data);
    if (reader.get() == nullptr)
        return items;
    reader.KeepComments(&items);
    FrameControl control;
    while (reader.FindImage(reader.ImagesSeen(), control) && reader.SkipImage()) {
    }
    return items;
}

} // namespace
} // namespace gif_codec

extern const ImageCodec kGifCodec;
const ImageCodec kGifCodec = {gif_codec::Matches,
                              AfterLoading<&gif::Load, &gif_codec::ReadInfo>::Call,
                              AfterLoading<&gif::Load, &gif_codec::OpenRows>::Call,
                              AfterLoading<&gif::Load, &gif_codec::Encode>::Call,
                              gif_codec::kDepths,
                              false,
                              true,
                              false,
                              AfterLoading<&gif::Load, &gif_codec::ReadTextItems>::Call,
                              nullptr,
                              nullptr};

} // namespace vell::images
