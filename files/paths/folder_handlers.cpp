// The bodies of the functions and steps that hold the default folder, answer a location's reference
// text and name, list the volumes and a folder's items, and report an item's information.
#include "core/handlers/parameters.h"
#include "core/shared/globals.h"
#include "files/handler_bodies.h"
#include "files/handler_support.h"
#include "files/operations/item_info.h"
#include "files/paths/fs_ref.h"
#include "files/paths/listings.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_writers.h"

#include <algorithm>
#include <string>

namespace vell::files {
namespace {

// Parameter at is the path; step only picks the parameter name used in the error message.
ResultAnswer<Done> SetDefaultFolder(const HostDataVect* parms, uint32_t at, bool step) {
    host::ConstDataRef path = ParameterAt(parms, at);
    if (path.GetNativeType() != kNativeText)
        return Status(err::kNotText, step ? "Parameter Where must be text" : "Parameter path must be text");
    VELLARIONGLOBALS* globals = SharedGlobals();
    // Without shared globals nothing is set, and success is still answered.
    if (globals == nullptr)
        return Done();
    // ResolvePathParameter writes straight into the shared record, so a failed resolve must
    // restore the saved folder; a cancelled panel then fails with code 0 and the text "Cancel".
    XFileSpec saved(globals->defaultFolder);
    Status status = ResolvePathParameter(globals->defaultFolder, path.get());
    if (!status.ok()) {
        globals->defaultFolder = saved;
        if (status.code() == err::kUserCanceled)
            return ResultAnswer<Done>::FailureWithCode0("Cancel");
        return WithWords(status, "Failed to set default path");
    }
    if (!FileSpecIsDirectory(globals->defaultFolder))
        FileSpecToParent(globals->defaultFolder); // a file sets the folder that holds it
    return Done();
}

// Resolves a location that may be missing; any other status fails.
Status ResolveLocation(host::ConstDataRef given, XFileSpec& location) {
    // A missing item is accepted so paths and names of items that do not exist yet can still be
    // answered.
    Status status = ResolvePathParameter(location, given.get());
    if (status.ok() || status.code() == err::kFileNotFound)
        return Status::Ok();
    return WithWords(status, "Not a file path reference");
}

std::string ReferenceText(const XFileSpec& location) {
    std::string text;
    (void)FileSpecToReferenceText(location, text, ""); // the text is written whether the item exists or not
    return text;
}

// listAll: a text as a boolean word, a number when not 0, a boolean as itself.
bool ReadListAll(host::ConstDataRef value, bool& listAll) {
    // A false answer means the value's type could not be read; Vell_ListFolder turns that into a
    // parameter error. Example: the number 2 reads as true, 0 as false.
    return ReadFlagValue(
        value, [](double number) { return number != 0; }, listAll);
}

// The item resolves to an existing item: its path.
Result<std::string> ResolveExistingItem(const HostDataVect* parms, uint32_t index, const char* message) {
    XFileSpec item;
    std::string path;
    // The steps chain: resolve, native path, then MakeFSRef, which acts only as an existence check
    // since the ref is not used afterwards.
    Status status = ResolvePathParameter(item, ParameterAt(parms, index).get());
    FSRef ref;
    if (status.ok())
        status = FileSpecToNativePath(item, path);
    if (status.ok())
        status = MakeFSRef(path, ref);
    if (!status.ok())
        return WithWords(status, message);
    return path;
}

// The step Get Item Property: the property is the result.
ResultAnswer<TextOrSet> GetItemProperty(const HostDataVect* parms, AnyResult result) {
    // Parameter 1 is the item and parameter 2 the numeric property; parameter 0 is not read here.
    // The property is written into result, and an empty TextOrSet is answered.
    VELL_RETURN_IF_ERROR(CheckParameterCount(parms, 3));
    host::ConstDataRef property = ParameterAt(parms, 2);
    if (property.GetNativeType() != kNativeNumber)
        return Status(err::kParamError, "Property must be a Number.");
    XFileSpec item;
    if (Status status = ResolvePathParameter(item, ParameterAt(parms, 1).get()); !status.ok())
        return WithWords(status, "ItemInfo failed");
    std::string path;
    Status status = FileSpecToNativePath(item, path);
    if (status.ok())
        status = FileManagerItemProperty(path, property.GetAsNumber().AsLong(), result.get());
    if (!status.ok())
        return WithWords(status, "Get Item Property Failed");
    return TextOrSet();
}

} // namespace
} // namespace vell::files

namespace vell::handlers::work {

ResultAnswer<Done> Vell_SetDefaultFolder(int16_t functionId, const HostExprEnv*, const HostDataVect* parms) {
    // The path sits at the index FirstParameterIndex gives for this function id, so at least one
    // parameter past that index is required.
    uint32_t at = files::FirstParameterIndex(functionId);
    VELL_RETURN_IF_ERROR(CheckParameterCount(parms, static_cast<uint16_t>(at + 1)));
    return files::SetDefaultFolder(parms, at, files::IsStepCall(functionId));
}

ResultAnswer<std::string> Vell_GetDefaultFolder(int16_t functionId, const HostExprEnv*,
                                                const HostDataVect* parms) {
    VELL_RETURN_IF_ERROR(
        CheckParameterCount(parms, static_cast<uint16_t>(files::FirstParameterIndex(functionId))));
    VELLARIONGLOBALS* globals = SharedGlobals();
    if (globals == nullptr)
        return std::string();
    (void)files::NormalizeFileSpec(globals->defaultFolder); // a record it cannot normalise stays as it is
    return files::ReferenceText(globals->defaultFolder);
}

ResultAnswer<std::string> Vell_GetPath(const HostDataVect* parms) {
    uint32_t count = ParameterCount(parms);
    if (count == 0)
        return Status(err::kParameterCount, "Requires either 0 or 1 parameters");
    XFileSpec location;
    // Parameter 0 is the location and may name a missing item; the optional parameter 1 is the
    // number of levels to climb, and an unreadable count climbs none.
    VELL_RETURN_IF_ERROR(files::ResolveLocation(files::ParameterAt(parms, 0), location));
    long levels = 0;
    if (count >= 2) {
        Result<long> given = GetIntegerParameter(parms, 1);
        levels = given.ok() ? *given : 0;
    }
    // Climbing past the volume's root stays there, so a few more steps than folders are enough.
    long steps = std::min<long>(levels, static_cast<long>(location.folders.Count()) + 2);
    for (long i = 0; i < steps; ++i)
        FileSpecToParent(location);
    (void)files::NormalizeFileSpec(location);
    return files::ReferenceText(location);
}

ResultAnswer<std::string> Vell_GetName(host::ConstDataRef item) {
    XFileSpec location;
    VELL_RETURN_IF_ERROR(files::ResolveLocation(item, location));
    // The name is answered even for a location that does not exist.
    return FileSpecItemName(location);
}

ResultAnswer<std::string> Vell_ListDisks() {
    // A failed disk listing answers an empty text, not an error.
    return files::DiskListText().value_or(std::string());
}

ResultAnswer<std::string> Vell_ListFolder(host::ConstDataRef enclosingFolder,
                                          host::ConstDataRef listAllGiven) {
    XFileSpec folder;
    if (Status status = files::ResolvePathParameter(folder, enclosingFolder.get()); !status.ok())
        return files::WithWords(status, "ListFolder failed");
    // The folder must exist and be a folder; a file or a missing path is refused before listAll is
    // read.
    if (!files::FileSpecIsDirectory(folder))
        return Status(err::kNotAFolder, "ListFolder requires destination directory, not file");
    bool listAll = false;
    if (!files::ReadListAll(listAllGiven, listAll))
        return Status(err::kParamError, "The listAll argument must be Boolean, Number or Text");
    std::string path, text;
    Status status = files::FileSpecToNativePath(folder, path);
    if (status.ok())
        status = files::FolderListing(path, listAll, text);
    if (!status.ok())
        return files::WithWords(status, "ListFolder failed");
    return text;
}

ResultAnswer<TextOrSet> Vell_GetItemInfo(int16_t functionId, const HostExprEnv*, AnyResult result,
                                         const HostDataVect* parms) {
    // The step form writes one property into result; the function form needs exactly one parameter
    // and answers the full information text of an existing item.
    if (files::IsStepCall(functionId))
        return files::GetItemProperty(parms, result);
    VELL_RETURN_IF_ERROR(CheckParameterCount(parms, 1));
    Result<std::string> path = files::ResolveExistingItem(parms, 0, "ItemInfo failed");
    if (!path)
        return path.status();
    Result<std::string> text = files::ItemInfoText(*path);
    if (!text)
        return files::WithWords(text.status(), "ItemInfo failed");
    return TextOrSet(std::move(text).value());
}

} // namespace vell::handlers::work
