#include "media/movies/movie_insertion.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_errors.h"
#include "base/io.h"
#include "base/temporary_items.h"
#include "core/shared/option_flags.h"
#include "files/containers/file_bytes.h"
#include "files/paths/path_utilities.h"
#include "media/framework/importers.h"
#include "media/framework/media_data.h"
#include "media/images/image_formats.h"
#include "media/images/image_importer.h"
#include "media/movies/file_system_copy.h"

namespace vell::movies {
namespace {

// Enough of a file's start for every image format's signature.
constexpr size_t kSignatureBytes = 4096;
constexpr uint32_t kNameDigitsLimit = 100'000'000;
// Each draw of eight digits meets a taken name with a chance of (items in the folder) / 10^8.
constexpr int kNameAttempts = 100;

Result<std::vector<uint8_t>> ReadStart(const std::string& path) {
    Result<media::OpenedFile> file = media::OpenForReading(path);
    if (!file)
        return file.status();
    std::vector<uint8_t> head(kSignatureBytes);
    const IoOutcome read = ReadAll(file->fd.Get(), head.data(), head.size());
    if (read.error != 0)
        return Status(FileErrorFromErrno(read.error));
    head.resize(read.done);
    return head;
}

// The picture size of a still image; none when no image format takes the file.
std::optional<images::ImageInfo> StillImageInfo(const std::string& path, const std::vector<uint8_t>& head) {
    if (images::FormatForData(images::ByteView(head.data(), head.size())) == nullptr)
        return std::nullopt;
    files::ByteBuffer file;
    if (!files::ReadFileToBuffer(path, file, {images::kMaxImageDataBytes}).ok())
        return images::ImageInfo{0, 0};
    Result<images::ImageImporter> importer =
        images::ImageImporter::Open(images::Bytes(file.Data(), file.Data() + file.Size()));
    if (!importer)
        return std::nullopt;
    Result<images::ImageInfo> info = importer->Info();
    // An image whose headers cannot be read is still an image: its size stays 0, 0.
    return info ? *info : images::ImageInfo{0, 0};
}

} // namespace

Result<MediaFileKind> ExamineMediaFile(const std::string& path) {
    Result<std::vector<uint8_t>> head = ReadStart(path);
    if (!head)
        return head.status();
    MediaFileKind kind;
    if (std::optional<images::ImageInfo> image = StillImageInfo(path, *head)) {
        kind.opensAsImage = true;
        kind.width = image->width;
        kind.height = image->height;
    }
    if (Result<media::Movie> movie = media::OpenMovieFile(path)) {
        kind.opensAsMovie = true;
        kind.hasVideo = std::any_of(movie->tracks.begin(), movie->tracks.end(),
                                    [](const media::Track& track) { return track.IsVisual(); });
    }
    return kind;
}

std::string TemporaryCopyName(uint32_t digits, const std::string& sourceName) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "temp-%08u", static_cast<unsigned>(digits % kNameDigitsLimit));
    return text.data() + sourceName;
}

Result<std::string> CopyUnderTemporaryName(const std::string& source, const std::string& folder,
                                           const NameDigits& digits) {
    const std::string trimmed = files::WithoutTrailingSeparators(source);
    const std::string sourceName = trimmed.substr(trimmed.find_last_of(kFolderSeparators) + 1);
    // A link is copied as the file it names: a copy of the link itself would dangle (a relative link) or
    // still refer to the remote file.
    std::string copied = source;
    struct stat item;
    if (LinkStatPath(source, item) == 0 && S_ISLNK(item.st_mode)) {
        std::optional<std::string> real = RealPath(source);
        if (!real)
            return Status(err::kParamError); // a link to nothing: no file to copy
        copied = *real;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryCopyName(digits(), sourceName);
        struct stat taken;
        if (LinkStatPath(folder + kFolderSeparator + name, taken) == 0)
            continue;
        // The copy only takes a free name: one taken since the check above fails it, and another is drawn.
        Result<std::string> copy = CopyFileSystemItem({copied, folder, 1, name, DuplicateAction::kFail});
        if (copy || copy.code() != err::kDuplicateName)
            return copy;
    }
    return Status(err::kDuplicateName);
}

Result<std::string> CopyToTemporaryFolder(const std::string& source) {
    Result<std::string> folder = TemporaryItemsFolder();
    if (!folder)
        return folder.status();
    std::random_device random;
    std::uniform_int_distribution<uint32_t> eightDigits(0, kNameDigitsLimit - 1);
    return CopyUnderTemporaryName(source, *folder, [&] { return eightDigits(random); });
}

bool WarnOnceBeforeRemoteCopy(const std::function<void()>& caution) {
    if (IsOptionFlagASet())
        return false;
    caution();
    SetOptionFlagA(OptionFlagAValue(), false);
    return true;
}

} // namespace vell::movies
