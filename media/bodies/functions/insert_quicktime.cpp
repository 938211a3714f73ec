// Vell_InsertQuickTime ( {path} ): a reference of kind "movie" to a sound, movie or still image file, named
// by a path (a text relative to the database's folder) or chosen in the file panel. A movie on a network
// volume is first copied into the temporary-items folder while the "rfworkaround" setting is on; a movie
// without a picture is referred to through its "_ref.mov" reference movie while "lmworkaround" is on. A
// still image keeps its picture size in the reference.
#include "core/alerts/foreground.h"
#include "core/alerts/standard_alert.h"
#include "core/handlers/parameters.h"
#include "core/shared/error_record.h"
#include "core/shared/option_flags.h"
#include "files/containers/file_reference.h"
#include "files/handler_support.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_writers.h"
#include "media/bodies/boundary_bodies.h"
#include "media/framework/reference_movie.h"
#include "media/movies/movie_insertion.h"

#include <optional>
#include <string>

namespace vell::bodies::work {
namespace {

constexpr char16_t kPanelMessage[] = u"Insert QuickTime";
constexpr char16_t kPanelPrompt[] = u"Insert";
constexpr char kCautionTitle[] = "Workaround being used!";
constexpr char kCautionText[] =
    "Vellarion's Vell_InsertQuickTime is about to use a workaround for a bug in QuickTime while accessing "
    "remote media. This workaround may cause the FileMaker script to fail. Please see the documentation "
    "for Vell_InsertQuickTime for complete information.";

// A failed step as this function reports it: the code of what failed with the step's own sentence in
// place of the failure's message (the record names the code's text before it).
Status InPlaceOfMessage(const Status& failure, const char* sentence) {
    return Status(failure.code(), sentence);
}

// The file of the parameter: a path, else a text relative to the database's folder.
Status FileOfPathParameter(host::ConstDataRef path, XFileSpec& location) {
    const Status asPath = files::ResolvePathParameter(location, path.get());
    if (asPath.ok())
        return Status::Ok();
    const std::string text = path.GetAsText().ToUTF8();
    std::optional<XFileSpec> folder;
    const Status found = files::GetDatabaseFolderSpec(folder);
    if (!found.ok() || !folder)
        return InPlaceOfMessage(found.ok() ? Status(err::kFileNotFound) : found,
                                "Could not get database file path.");
    // A path to a missing file or volume is reported as such, whatever its text gives when read again
    // relative to the database's folder (an absolute path then names no folder at all: -120).
    if (Status resolved = files::FileSpecFromText(location, text.c_str(), *folder); !resolved.ok()) {
        const bool namesNothing = asPath.code() == err::kFileNotFound || asPath.code() == err::kNoSuchVolume;
        return InPlaceOfMessage(namesNothing ? asPath : resolved, "Failed to find input file.");
    }
    return Status::Ok();
}

// The file to insert: the parameter's, or without one (or with a number) the one chosen in the panel.
Status ChosenFile(const std::optional<host::ConstDataRef>& path, XFileSpec& location) {
    if (path && path->GetNativeType() != kNativeNumber)
        return FileOfPathParameter(*path, location);
    if (Status chosen = files::ChooseItemToFileSpec(location, nullptr, kPanelMessage, kPanelPrompt);
        !chosen.ok())
        return InPlaceOfMessage(chosen, "Choosing file failed.");
    return Status::Ok();
}

void ShowRemoteMediaCaution() {
    if (std::unique_ptr<IStandardAlert> alert =
            NewStandardAlert(kAlertWarning, kCautionTitle, kCautionText, "OK", nullptr, nullptr))
        alert->Run();
}

// The movie path: what to refer to instead of a movie on a network volume or a movie without a picture.
Result<std::string> MovieToReference(const XFileSpec& location, std::string path, bool hasVideo) {
    if (GetOptionFlagA() && !files::IsLocalVolume(location)) {
        movies::WarnOnceBeforeRemoteCopy(&ShowRemoteMediaCaution);
        Result<std::string> copy = movies::CopyToTemporaryFolder(path);
        if (!copy)
            return InPlaceOfMessage(copy.status(), "Copying file to a temporary folder has failed.");
        path = *copy;
    }
    if (!hasVideo && GetOptionFlagB()) {
        Result<std::string> reference = media::MakeReferenceMovie(path);
        if (!reference)
            return InPlaceOfMessage(reference.status(), "Linking media has failed.");
        path = *reference;
    }
    return path;
}

Status InsertQuickTime(const std::optional<host::ConstDataRef>& given, HostData* result) {
    XFileSpec location;
    VELL_RETURN_IF_ERROR(ChosenFile(given, location));
    files::AliasRecord alias;
    if (Status aliased = files::FileSpecToAlias(location, alias); !aliased.ok())
        return InPlaceOfMessage(aliased, "Failed to alias input file.");
    std::string path;
    if (Status written = files::FileSpecToNativePath(location, path); !written.ok())
        return InPlaceOfMessage(written, "Failed to alias input file.");
    Result<movies::MediaFileKind> kind = movies::ExamineMediaFile(path);
    if (!kind)
        return InPlaceOfMessage(kind.status(), "QuickTime does not seem to understand to this file.");

    uint32_t width = 0;
    uint32_t height = 0;
    if (kind->opensAsImage) {
        width = kind->width;
        height = kind->height;
    } else if (kind->opensAsMovie) {
        Result<std::string> referenced = MovieToReference(location, path, kind->hasVideo);
        if (!referenced)
            return referenced.status();
        if (*referenced != path) {
            if (Status parsed = files::FileSpecFromNativePath(location, referenced->c_str()); !parsed.ok())
                return InPlaceOfMessage(parsed, "Failed to set result.");
        }
    } else {
        return Status(err::kDataHandlerNotFound, "");
    }
    if (Status written = files::WriteFileReference(result, location, "movie", static_cast<uint16_t>(width),
                                                   static_cast<uint16_t>(height));
        !written.ok())
        return InPlaceOfMessage(written, "Failed to set result.");
    return Status::Ok();
}

} // namespace

// A failing step's message is the code's own text followed by the step's sentence (the sentence alone for
// a code without a text).
Status Vell_InsertQuickTime(ContainerResult result, std::optional<host::ConstDataRef> given) {
    BringAgentToFront();
    Status inserted = InsertQuickTime(given, result.get());
    RestoreFrontApplication();
    if (inserted.ok() || *ErrorMessageForCode(inserted.code()) == '\0')
        return inserted;
    return AfterCodeText(inserted);
}

} // namespace vell::bodies::work
