// The handlers of the functions and steps that change the file system: copy, move, delete, rename,
// create folders and aliases, and open items. On success they leave the result empty.
#include "core/handlers/handlers.h"
#include "core/handlers/parameters.h"
#include "files/handler_support.h"
#include "files/operations/file_manager.h"
#include "files/operations/opener.h"
#include "files/paths/fs_ref.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_writers.h"

#include <cstdlib>
#include <string>

namespace vell {
namespace {

constexpr size_t kMaxNameUnits = 511;
constexpr size_t kMaxFlagTextLength = 127;
constexpr const char* kProtectedMessage =
    "DeleteItem refuses to delete a volume, the home folder, a system folder or a folder that holds one";

enum class DeleteMode { None, IncludingFolders, ToTrash };

// replace: a text as a boolean word, a number when it equals 1, a boolean as itself.
bool ReadReplace(host::ConstDataRef value, bool& replace) {
    switch (value.GetNativeType()) {
    case kNativeText:
        replace = IsTrueWord(value.GetAsText().ToUTF8());
        return true;
    case kNativeNumber:
        replace = value.GetAsNumber().AsDouble() == 1;
        return true;
    case kNativeBoolean:
        replace = value.GetAsBoolean();
        return true;
    default:
        return false;
    }
}

// folderFlag / Options: a text taken as a decimal number 0 to 2, a number (1 folders, 2 trash, else
// none), a boolean (true: including folders).
bool ReadDeleteMode(host::ConstDataRef value, DeleteMode& mode) {
    switch (value.GetNativeType()) {
    case kNativeText: {
        std::string text = value.GetAsText().ToUTF8();
        if (text.size() > kMaxFlagTextLength)
            return false;
        long number = std::strtol(text.c_str(), nullptr, 10);
        if (number < 0 || number > 2)
            return false;
        mode = number == 1   ? DeleteMode::IncludingFolders
               : number == 2 ? DeleteMode::ToTrash
                             : DeleteMode::None;
        return true;
    }
    case kNativeNumber: {
        double number = value.GetAsNumber().AsDouble();
        mode = number == 1   ? DeleteMode::IncludingFolders
               : number == 2 ? DeleteMode::ToTrash
                             : DeleteMode::None;
        return true;
    }
    case kNativeBoolean:
        mode = value.GetAsBoolean() ? DeleteMode::IncludingFolders : DeleteMode::None;
        return true;
    default:
        return false;
    }
}

// An empty path (or a path whose first line is empty) would name the default folder, often a whole
// volume: it names no item to delete, move, rename or replace. True after reporting such a parameter.
bool RefuseEmptyPath(const HostDataVect* parms, uint32_t index, const char* action) {
    if (!IsEmptyPathParameter(ParameterAt(parms, index).get()))
        return false;
    SetErrorResult(err::kParamError, (std::string("An empty path names no item to ") + action).c_str(),
                   kNativeEncoding);
    return true;
}

// Resolves a parameter to an existing item and its path; reports the failure with the message.
bool ResolveItem(const HostDataVect* parms, uint32_t index, const char* message, XFileSpec& location,
                 std::string& path) {
    Status status = ResolvePathParameter(location, ParameterAt(parms, index).get());
    if (status == err::kNoError)
        status = FileSpecToNativePath(location, path);
    if (status != err::kNoError) {
        SetErrorResult(status, message);
        return false;
    }
    return true;
}

// A name parameter as UTF-8: text of at most 511 UTF-16 units. Reports with the messages.
bool ReadName(host::ConstDataRef value, const char* notText, const char* failed, std::string& name) {
    if (value.GetNativeType() != kNativeText) {
        SetErrorResult(err::kParamError, notText, kNativeEncoding);
        return false;
    }
    if (value.GetAsText().ToU16().size() > kMaxNameUnits) {
        SetErrorResult(err::kNameTooLong, failed, kNativeEncoding); // never cut: a cut name is another name
        return false;
    }
    name = value.GetAsText().ToUTF8();
    return true;
}

void CopyItem(const HostDataVect* parms, uint32_t at, bool keepExtension) {
    bool replace = false;
    if (!ReadReplace(ParameterAt(parms, at + 2), replace)) {
        SetErrorResult(err::kParamError, "Replace must be either Number, Boolean, or Text.", kNativeEncoding);
        return;
    }
    if (replace && RefuseEmptyPath(parms, at + 1, "replace"))
        return;
    XFileSpec source, dest;
    if (Status status = ResolvePathParameter(source, ParameterAt(parms, at).get()); status != err::kNoError) {
        SetErrorResult(status, "Source item not found");
        return;
    }
    Status status = ResolvePathParameter(dest, ParameterAt(parms, at + 1).get());
    if (status != err::kNoError && status != err::kFileNotFound) {
        SetErrorResult(status, "CopyItem failed");
        return;
    }
    status = CopyItemIntoFolder(source, dest, replace, keepExtension);
    if (status != err::kNoError)
        SetErrorResult(status, "CopyItem failed");
}

void MoveItem(const HostDataVect* parms, uint32_t at, bool step) {
    if (RefuseEmptyPath(parms, at, "move"))
        return;
    XFileSpec source, dest;
    std::string sourcePath, destPath;
    if (!ResolveItem(parms, at,
                     step ? "Item in the From parameter was not found"
                          : "Item in the first (source) parameter was not found",
                     source, sourcePath))
        return;
    if (!ResolveItem(parms, at + 1,
                     step ? "Item in the To parameter was not found"
                          : "Folder in the second (destination) parameter was not found",
                     dest, destPath))
        return;
    if (!FileSpecIsDirectory(dest)) {
        SetErrorResult(err::kNotAFolder, "MoveItem requires destination directory, not file",
                       kNativeEncoding);
        return;
    }
    if (Status status = FileManagerMoveItem(sourcePath, destPath); status != err::kNoError)
        SetErrorResult(status, "MoveItem failed");
}

void DeleteItem(const HostDataVect* parms, uint32_t at, bool step) {
    DeleteMode mode = DeleteMode::None;
    if (!ReadDeleteMode(ParameterAt(parms, at + 1), mode)) {
        SetErrorResult(err::kParamError, "", kNativeEncoding);
        return;
    }
    if (RefuseEmptyPath(parms, at, "delete"))
        return;
    XFileSpec item;
    std::string path;
    if (!ResolveItem(parms, at, "Source item not found", item, path))
        return;
    if (mode == DeleteMode::None && IsFolderItem(path)) {
        SetErrorResult(err::kNotAFile,
                       step ? "Options must be set to \"Including Folders\" to delete a directory"
                            : "folderFlag must be set to delete a directory",
                       kNativeEncoding);
        return;
    }
    if (IsProtectedItem(path)) {
        SetErrorResult(err::kPermissionError, kProtectedMessage, kNativeEncoding);
        return;
    }
    Status status = mode == DeleteMode::ToTrash ? FileManagerTrashItem(path) : FileManagerRemoveItem(path);
    if (status != err::kNoError)
        SetErrorResult(status, "DeleteItem failed");
}

void RenameItem(const HostDataVect* parms, uint32_t at, bool step) {
    if (RefuseEmptyPath(parms, at, "rename"))
        return;
    XFileSpec item;
    std::string path, newName;
    if (!ResolveItem(parms, at, "RenameItem failed", item, path))
        return;
    if (!ReadName(ParameterAt(parms, at + 1), step ? "New Name must be Text" : "newName must be Text",
                  "RenameItem failed", newName))
        return;
    if (Status status = FileManagerRenameItem(path, newName); status != err::kNoError)
        SetErrorResult(status, "RenameItem failed");
}

void CreateFolder(const HostDataVect* parms, uint32_t at) {
    XFileSpec folder;
    std::string path, name;
    if (!ResolveItem(parms, at, "CreateFolder failed", folder, path))
        return;
    if (!FileSpecIsDirectory(folder)) {
        SetErrorResult(err::kNotAFolder, "CreateFolder requires destination directory, not file",
                       kNativeEncoding);
        return;
    }
    if (!ReadName(ParameterAt(parms, at + 1), "The folder name must be Text", "CreateFolder failed", name))
        return;
    if (Status status = FileManagerCreateDirectory(path, name); status != err::kNoError)
        SetErrorResult(status, "CreateFolder failed");
}

void CreateAlias(const HostDataVect* parms, uint32_t at) {
    XFileSpec target, alias;
    std::string targetPath, aliasPath;
    if (!ResolveItem(parms, at, "CreateAlias failed", target, targetPath))
        return;
    Status status = ResolvePathParameter(alias, ParameterAt(parms, at + 1).get());
    if (status == err::kNoError) {
        SetErrorResult(0, "Specified alias file already exists", kNativeEncoding);
        return;
    }
    if (status == err::kFileNotFound)
        status = FileSpecToNativePath(alias, aliasPath);
    if (status != err::kNoError) {
        SetErrorResult(status, "Error in destination file specification");
        return;
    }
    FSRef ref;
    status = MakeFSRef(targetPath, ref);
    if (status == err::kNoError)
        status = FileManagerCreateAliasFile(ref.path, aliasPath);
    if (status != err::kNoError)
        SetErrorResult(status, "CreateAlias failed");
}

void OpenItem(const HostDataVect* parms, uint32_t at) {
    bool enclosingFolder = false;
    if (ParameterCount(parms) > at + 1) {
        host::ConstDataRef options = ParameterAt(parms, at + 1);
        if (options.GetNativeType() != kNativeNumber) {
            SetErrorResult(err::kParamError, "Options must be a Number.", kNativeEncoding);
            return;
        }
        enclosingFolder = options.GetAsNumber().AsDouble() == 2;
    }
    XFileSpec item;
    std::string path;
    if (!ResolveItem(parms, at, "OpenItem failed", item, path))
        return;
    if (enclosingFolder) {
        FileSpecToParent(item);
        if (Status status = FileSpecToNativePath(item, path); status != err::kNoError) {
            SetErrorResult(status, "OpenItem failed");
            return;
        }
    }
    FSRef ref;
    Status status = MakeFSRef(path, ref);
    if (status == err::kNoError)
        status = OpenWithOpener(ref.path);
    if (status != err::kNoError)
        SetErrorResult(status, "OpenItem failed");
}

// Runs a body when the parameter count is the function's or (one more) the step's.
template <typename Body>
int16_t WithCount(int16_t functionId, const HostDataVect* parms, HostData* result, uint16_t functionCount,
                  Body body) {
    uint32_t at = FirstParameterIndex(functionId);
    if (CheckOrReport(CheckParameterCount(parms, static_cast<uint16_t>(functionCount + at))))
        body(at, IsStepCall(functionId));
    return FinishWithResultText(result);
}

} // namespace

namespace handlers {

int16_t Vell_CopyItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    bool keepExtension = functionId == kCopyItemForExportId;
    return WithCount(functionId, parms, result, 3,
                     [&](uint32_t at, bool) { CopyItem(parms, at, keepExtension); });
}

int16_t Vell_MoveItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return WithCount(functionId, parms, result, 2,
                     [&](uint32_t at, bool step) { MoveItem(parms, at, step); });
}

int16_t Vell_DeleteItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return WithCount(functionId, parms, result, 2,
                     [&](uint32_t at, bool step) { DeleteItem(parms, at, step); });
}

int16_t Vell_RenameItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return WithCount(functionId, parms, result, 2,
                     [&](uint32_t at, bool step) { RenameItem(parms, at, step); });
}

int16_t Vell_CreateFolder(int16_t functionId, const HostExprEnv*, const HostDataVect* parms,
                          HostData* result) {
    return WithCount(functionId, parms, result, 2, [&](uint32_t at, bool) { CreateFolder(parms, at); });
}

int16_t Vell_CreateAlias(int16_t functionId, const HostExprEnv*, const HostDataVect* parms,
                         HostData* result) {
    return WithCount(functionId, parms, result, 2, [&](uint32_t at, bool) { CreateAlias(parms, at); });
}

int16_t Vell_OpenItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    if (IsStepCall(functionId)) {
        if (CheckOrReport(CheckParameterCount(parms, 3)))
            OpenItem(parms, 1);
        return FinishWithResultText(result);
    }
    uint32_t count = ParameterCount(parms);
    if (count < 1 || count > 2)
        SetErrorResult(err::kParamError, "The function expects 1 or 2 arguments.", kNativeEncoding);
    else
        OpenItem(parms, 0);
    return FinishWithResultText(result);
}

} // namespace handlers
} // namespace vell
