// Vell_ConvertSound: a sound written into a file of another format by the exporter of a format code,
// with a stored settings text or the settings the exporter's dialog gives; the result container refers
// to the written file.
#include "core/handlers/parameters.h"
#include "files/handler_support.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_writers.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/sound_formats.h"
#include "media/sound/step_status.h"

#include <optional>
#include <string>

namespace vell::bodies::work {
namespace {

bool Usable(const Status& located) {
    return located.ok() || located.code() == err::kFileNotFound;
}

// Parameter 2 as the destination's POSIX path: a path parameter, or else a text relative to the
// database's folder. A file that does not exist yet is fine.
Result<std::string> DestinationPath(host::ConstDataRef given) {
    XFileSpec location;
    if (!Usable(files::ResolvePathParameter(location, given.get()))) {
        const std::string text = given.GetAsText().ToUTF8();
        std::optional<XFileSpec> database;
        const Status found = files::GetDatabaseFileSpec(database);
        if (!Usable(found) || !database)
            return sound::StepFailed(found.ok() ? Status(err::kFileNotFound) : found,
                                     "Could not get database path.");
        FileSpecToParent(*database);
        if (Status resolved = files::FileSpecFromText(location, text.c_str(), *database); !Usable(resolved))
            return sound::StepFailed(resolved, "Could not find input file.");
    }
    std::string path;
    if (Status written = files::FileSpecToNativePath(location, path); !written)
        return sound::StepFailed(written, "Could not find input file.");
    return path;
}

} // namespace

Status Vell_ConvertSound(ContainerResult result, sound::MovieHolder& sound,
                         host::ConstDataRef destinationGiven, const std::string& format,
                         const std::optional<std::string>& settings) {
    Result<std::string> destination = DestinationPath(destinationGiven);
    if (!destination)
        return destination.status();
    Result<std::string> file = sound::ConvertSound(sound.movie(), *destination, format, settings);
    return ReferToResultFile(result.get(), file, "Could not convert sound to the desired format.");
}

} // namespace vell::bodies::work
