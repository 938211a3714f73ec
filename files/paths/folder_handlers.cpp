// The handlers of the functions and steps that hold the default folder, answer a location's reference
// text and name, list the volumes and a folder's items, and report an item's information.
#include "core/handlers/handlers.h"
#include "core/handlers/parameters.h"
#include "core/shared/globals.h"
#include "files/handler_support.h"
#include "files/operations/item_info.h"
#include "files/paths/fs_ref.h"
#include "files/paths/listings.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_writers.h"

#include <algorithm>
#include <string>

namespace vell {
namespace {

void SetDefaultFolder(const HostDataVect* parms, uint32_t at, bool step) {
    host::ConstDataRef path = ParameterAt(parms, at);
    if (path.GetNativeType() != kNativeText) {
        SetErrorResult(err::kNotText, step ? "Parameter Where must be text" : "Parameter path must be text",
                       kNativeEncoding);
        return;
    }
    VELLARIONGLOBALS* globals = SharedGlobals();
    if (globals == nullptr)
        return;
    XFileSpec saved(globals->defaultFolder);
    Status status = ResolvePathParameter(globals->defaultFolder, path.get());
    if (status != err::kNoError) {
        globals->defaultFolder = saved;
        if (status == err::kUserCanceled)
            SetErrorResult(0, "Cancel", kNativeEncoding);
        else
            SetErrorResult(status, "Failed to set default path");
        return;
    }
    if (!FileSpecIsDirectory(globals->defaultFolder))
        FileSpecToParent(globals->defaultFolder); // a file sets the folder that holds it
}

// Resolves a location that may be missing; false after reporting any other status.
bool ResolveLocation(const HostDataVect* parms, uint32_t index, XFileSpec& location) {
    Status status = ResolvePathParameter(location, ParameterAt(parms, index).get());
    if (status == err::kNoError || status == err::kFileNotFound)
        return true;
    SetErrorResult(status, "Not a file path reference");
    return false;
}

void SetReferenceResult(const XFileSpec& location) {
    std::string text;
    (void)FileSpecToReferenceText(location, text, ""); // the text is written whether the item exists or not
    SetResultText(text.c_str(), kUTF8Encoding);
}

// listAll: a text as a boolean word, a number when not 0, a boolean as itself.
bool ReadListAll(host::ConstDataRef value, bool& listAll) {
    switch (value.GetNativeType()) {
    case kNativeText:
        listAll = IsTrueWord(value.GetAsText().ToUTF8());
        return true;
    case kNativeNumber:
        listAll = value.GetAsNumber().AsDouble() != 0;
        return true;
    case kNativeBoolean:
        listAll = value.GetAsBoolean();
        return true;
    default:
        return false;
    }
}

void ListFolder(const HostDataVect* parms) {
    XFileSpec folder;
    if (Status status = ResolvePathParameter(folder, ParameterAt(parms, 0).get()); status != err::kNoError) {
        SetErrorResult(status, "ListFolder failed");
        return;
    }
    if (!FileSpecIsDirectory(folder)) {
        SetErrorResult(err::kNotAFolder, "ListFolder requires destination directory, not file",
                       kNativeEncoding);
        return;
    }
    bool listAll = false;
    if (!ReadListAll(ParameterAt(parms, 1), listAll)) {
        SetErrorResult(err::kParamError, "The listAll argument must be Boolean, Number or Text",
                       kNativeEncoding);
        return;
    }
    std::string path, text;
    Status status = FileSpecToNativePath(folder, path);
    if (status == err::kNoError)
        status = FolderListing(path, listAll, text);
    if (status != err::kNoError) {
        SetErrorResult(status, "ListFolder failed");
        return;
    }
    SetResultText(text.c_str(), kUTF8Encoding);
}

// The item resolves to an existing item: its path; false after reporting.
bool ResolveExistingItem(const HostDataVect* parms, uint32_t index, const char* message, std::string& path) {
    XFileSpec item;
    Status status = ResolvePathParameter(item, ParameterAt(parms, index).get());
    FSRef ref;
    if (status == err::kNoError)
        status = FileSpecToNativePath(item, path);
    if (status == err::kNoError)
        status = MakeFSRef(path, ref);
    if (status != err::kNoError) {
        SetErrorResult(status, message);
        return false;
    }
    return true;
}

int16_t GetItemProperty(const HostDataVect* parms, HostData* result) {
    if (!CheckOrReport(CheckParameterCount(parms, 3)))
        return FinishWithResultText(result);
    host::ConstDataRef property = ParameterAt(parms, 2);
    if (property.GetNativeType() != kNativeNumber) {
        SetErrorResult(err::kParamError, "Property must be a Number.", kNativeEncoding);
        return FinishWithResultText(result);
    }
    XFileSpec item;
    if (Status status = ResolvePathParameter(item, ParameterAt(parms, 1).get()); status != err::kNoError) {
        SetErrorResult(status, "ItemInfo failed");
        return FinishWithResultText(result);
    }
    std::string path;
    Status status = FileSpecToNativePath(item, path);
    if (status == err::kNoError)
        status = FileManagerItemProperty(path, property.GetAsNumber().AsLong(), result);
    if (status != err::kNoError) {
        SetErrorResult(status, "Get Item Property Failed");
        return FinishWithResultText(result);
    }
    DiscardResultText(); // the property is the result
    return 0;
}

} // namespace

namespace handlers {

int16_t Vell_SetDefaultFolder(int16_t functionId, const HostExprEnv*, const HostDataVect* parms,
                              HostData* result) {
    uint32_t at = FirstParameterIndex(functionId);
    if (CheckOrReport(CheckParameterCount(parms, static_cast<uint16_t>(at + 1))))
        SetDefaultFolder(parms, at, IsStepCall(functionId));
    return FinishWithResultText(result);
}

int16_t Vell_GetDefaultFolder(int16_t functionId, const HostExprEnv*, const HostDataVect* parms,
                              HostData* result) {
    VELLARIONGLOBALS* globals = SharedGlobals();
    if (CheckOrReport(CheckParameterCount(parms, static_cast<uint16_t>(FirstParameterIndex(functionId)))) &&
        globals != nullptr) {
        (void)NormalizeFileSpec(globals->defaultFolder); // a record it cannot normalise stays as it is
        SetReferenceResult(globals->defaultFolder);
    }
    return FinishWithResultText(result);
}

int16_t Vell_GetPath(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    uint32_t count = ParameterCount(parms);
    if (count == 0) {
        SetErrorResult(err::kParameterCount, "Requires either 0 or 1 parameters", kNativeEncoding);
        return FinishWithResultText(result);
    }
    XFileSpec location;
    if (ResolveLocation(parms, 0, location)) {
        long levels = 0;
        if (count >= 2) {
            Result<long> given = GetIntegerParameter(parms, 1);
            levels = given.ok() ? *given : 0;
        }
        // Climbing past the volume's root stays there, so a few more steps than folders are enough.
        long steps = std::min<long>(levels, static_cast<long>(location.folders.Count()) + 2);
        for (long i = 0; i < steps; ++i)
            FileSpecToParent(location);
        (void)NormalizeFileSpec(location);
        SetReferenceResult(location);
    }
    return FinishWithResultText(result);
}

int16_t Vell_GetName(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    XFileSpec location;
    if (CheckOrReport(CheckParameterCount(parms, 1)) && ResolveLocation(parms, 0, location))
        SetResultText(FileSpecItemName(location).c_str(), kUTF8Encoding);
    return FinishWithResultText(result);
}

int16_t Vell_ListDisks(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    if (!CheckOrReport(CheckParameterCount(parms, 0)))
        return FinishWithResultText(result);
    if (std::optional<std::string> text = DiskListText())
        SetResultText(text->c_str(), kUTF8Encoding);
    return FinishWithResultText(result);
}

int16_t Vell_ListFolder(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    if (CheckOrReport(CheckParameterCount(parms, 2)))
        ListFolder(parms);
    return FinishWithResultText(result);
}

int16_t Vell_GetItemInfo(int16_t functionId, const HostExprEnv*, const HostDataVect* parms,
                         HostData* result) {
    if (IsStepCall(functionId))
        return GetItemProperty(parms, result);
    std::string path;
    if (CheckOrReport(CheckParameterCount(parms, 1)) &&
        ResolveExistingItem(parms, 0, "ItemInfo failed", path)) {
        Result<std::string> text = ItemInfoText(path);
        if (text)
            SetResultText(text->c_str(), kNativeEncoding);
        else
            SetErrorResult(text.status(), "ItemInfo failed");
    }
    return FinishWithResultText(result);
}

} // namespace handlers
} // namespace vell
