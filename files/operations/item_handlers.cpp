// The bodies of the functions and steps that change the file system: copy, move, delete, rename, create
// folders and aliases, and open items. Each answers its success or its failure; a success answers the
// result text as the path parameters left it (empty, or the name of a file chosen in a panel).
#include "base/file_access.h"
#include "core/handlers/parameters.h"
#include "files/handler_bodies.h"
#include "files/handler_support.h"
#include "files/operations/file_manager.h"
#include "files/operations/opener.h"
#include "files/paths/fs_ref.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vell::files {
namespace {

constexpr size_t kMaxNameUnits = 511;
constexpr size_t kMaxFlagTextLength = 127;
constexpr const char* kProtectedMessage =
    "DeleteItem refuses to delete a volume, the home folder, a system folder or a folder that holds one";

enum class DeleteMode { None, IncludingFolders, ToTrash };

// replace: a text as a boolean word, a number when it equals 1, a boolean as itself.
bool ReadReplace(host::ConstDataRef value, bool& replace) {
    return ReadFlagValue(
        value, [](double number) { return number == 1; }, replace);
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
// volume: it names no item to delete, move, rename or replace. Fails for such a parameter.
Status RefuseEmptyPath(const HostDataVect* parms, uint32_t index, const char* action) {
    if (!IsEmptyPathParameter(ParameterAt(parms, index).get()))
        return Status::Ok();
    return Status(err::kParamError, std::string("An empty path names no item to ") + action);
}

// True when a path that names nothing (-43) or too many links names a symbolic link itself: a link to
// nothing, or one of a loop, which is listed as an item and is moved, renamed and deleted as one.
bool NamesALinkItself(Status status, const XFileSpec& location) {
    if (status.code() != err::kFileNotFound && status.code() != ErrnoToOSErr(ELOOP))
        return false;
    std::string path;
    struct stat info;
    return FileSpecToNativePath(location, path).ok() && LinkStatPath(path, info) == 0 &&
           S_ISLNK(info.st_mode);
}

// What an item parameter may name: an item that exists, or also a link that leads nowhere (the item an
// operation on the link itself acts on).
enum class Names { kItem, kItemOrLink };

// Resolves a parameter to an existing item and its path; fails with the message.
Status ResolveItem(const HostDataVect* parms, uint32_t index, const char* message, XFileSpec& location,
                   std::string& path, Names names = Names::kItem) {
    Status status = ResolvePathParameter(location, ParameterAt(parms, index).get());
    if (status.ok() || (names == Names::kItemOrLink && NamesALinkItself(status, location)))
        status = FileSpecToNativePath(location, path);
    if (!status.ok())
        return WithWords(status, message);
    return Status::Ok();
}

// A name parameter as UTF-8: text of at most 511 UTF-16 units. Fails with the messages.
Result<std::string> ReadName(host::ConstDataRef value, const char* notText, const char* failed) {
    if (value.GetNativeType() != kNativeText)
        return Status(err::kParamError, notText);
    if (value.GetAsText().ToU16().size() > kMaxNameUnits)
        return Status(err::kNameTooLong, failed); // never cut: a cut name is another name
    return value.GetAsText().ToUTF8();
}

Status CopyItem(const HostDataVect* parms, uint32_t at, bool keepExtension) {
    bool replace = false;
    if (!ReadReplace(ParameterAt(parms, at + 2), replace))
        return Status(err::kParamError, "Replace must be either Number, Boolean, or Text.");
    if (replace)
        VELL_RETURN_IF_ERROR(RefuseEmptyPath(parms, at + 1, "replace"));
    XFileSpec source, dest;
    if (Status status = ResolvePathParameter(source, ParameterAt(parms, at).get()); !status.ok())
        return WithWords(status, "Source item not found");
    Status status = ResolvePathParameter(dest, ParameterAt(parms, at + 1).get());
    if (!status.ok() && status.code() != err::kFileNotFound)
        return WithWords(status, "CopyItem failed");
    return WithWords(CopyItemIntoFolder(source, dest, replace, keepExtension), "CopyItem failed");
}

Status MoveItem(const HostDataVect* parms, uint32_t at, bool step) {
    VELL_RETURN_IF_ERROR(RefuseEmptyPath(parms, at, "move"));
    XFileSpec source, dest;
    std::string sourcePath, destPath;
    VELL_RETURN_IF_ERROR(ResolveItem(parms, at,
                                     step ? "Item in the From parameter was not found"
                                          : "Item in the first (source) parameter was not found",
                                     source, sourcePath, Names::kItemOrLink));
    VELL_RETURN_IF_ERROR(ResolveItem(parms, at + 1,
                                     step ? "Item in the To parameter was not found"
                                          : "Folder in the second (destination) parameter was not found",
                                     dest, destPath));
    if (!FileSpecIsDirectory(dest))
        return Status(err::kNotAFolder, "MoveItem requires destination directory, not file");
    return WithWords(FileManagerMoveItem(sourcePath, destPath), "MoveItem failed");
}

ResultAnswer<Done> DeleteItem(const HostDataVect* parms, uint32_t at, bool step) {
    DeleteMode mode = DeleteMode::None;
    if (!ReadDeleteMode(ParameterAt(parms, at + 1), mode))
        return ResultAnswer<Done>::FailureAsWritten(err::kParamError,
                                                    ""); // "$-50:", without the code's text
    VELL_RETURN_IF_ERROR(RefuseEmptyPath(parms, at, "delete"));
    XFileSpec item;
    std::string path;
    VELL_RETURN_IF_ERROR(ResolveItem(parms, at, "Source item not found", item, path, Names::kItemOrLink));
    if (mode == DeleteMode::None && IsFolderItem(path))
        return Status(err::kNotAFile,
                      step ? "Options must be set to \"Including Folders\" to delete a directory"
                           : "folderFlag must be set to delete a directory");
    if (IsProtectedItem(path))
        return Status(err::kPermissionError, kProtectedMessage);
    Status status = mode == DeleteMode::ToTrash ? FileManagerTrashItem(path) : FileManagerRemoveItem(path);
    return WithWords(status, "DeleteItem failed");
}

Status RenameItem(const HostDataVect* parms, uint32_t at, bool step) {
    VELL_RETURN_IF_ERROR(RefuseEmptyPath(parms, at, "rename"));
    XFileSpec item;
    std::string path;
    VELL_RETURN_IF_ERROR(ResolveItem(parms, at, "RenameItem failed", item, path, Names::kItemOrLink));
    Result<std::string> newName =
        ReadName(ParameterAt(parms, at + 1), step ? "New Name must be Text" : "newName must be Text",
                 "RenameItem failed");
    if (!newName)
        return newName.status();
    return WithWords(FileManagerRenameItem(path, *newName), "RenameItem failed");
}

Status CreateFolder(const HostDataVect* parms, uint32_t at) {
    XFileSpec folder;
    std::string path;
    VELL_RETURN_IF_ERROR(ResolveItem(parms, at, "CreateFolder failed", folder, path));
    if (!FileSpecIsDirectory(folder))
        return Status(err::kNotAFolder, "CreateFolder requires destination directory, not file");
    Result<std::string> name =
        ReadName(ParameterAt(parms, at + 1), "The folder name must be Text", "CreateFolder failed");
    if (!name)
        return name.status();
    return WithWords(FileManagerCreateDirectory(path, *name), "CreateFolder failed");
}

ResultAnswer<Done> CreateAlias(const HostDataVect* parms, uint32_t at) {
    XFileSpec target, alias;
    std::string targetPath, aliasPath;
    VELL_RETURN_IF_ERROR(ResolveItem(parms, at, "CreateAlias failed", target, targetPath));
    Status status = ResolvePathParameter(alias, ParameterAt(parms, at + 1).get());
    if (status.ok())
        return ResultAnswer<Done>::FailureWithCode0("Specified alias file already exists");
    if (status.code() == err::kFileNotFound)
        status = FileSpecToNativePath(alias, aliasPath);
    if (!status.ok())
        return WithWords(status, "Error in destination file specification");
    FSRef ref;
    status = MakeFSRef(targetPath, ref);
    if (status.ok())
        status = FileManagerCreateAliasFile(ref.path, aliasPath);
    return WithWords(status, "CreateAlias failed");
}

Status OpenItem(const HostDataVect* parms, uint32_t at) {
    bool enclosingFolder = false;
    if (ParameterCount(parms) > at + 1) {
        host::ConstDataRef options = ParameterAt(parms, at + 1);
        if (options.GetNativeType() != kNativeNumber)
            return Status(err::kParamError, "Options must be a Number.");
        enclosingFolder = options.GetAsNumber().AsDouble() == 2;
    }
    XFileSpec item;
    std::string path;
    VELL_RETURN_IF_ERROR(ResolveItem(parms, at, "OpenItem failed", item, path));
    if (enclosingFolder) {
        FileSpecToParent(item);
        if (Status status = FileSpecToNativePath(item, path); !status.ok())
            return WithWords(status, "OpenItem failed");
    }
    FSRef ref;
    Status status = MakeFSRef(path, ref);
    if (status.ok())
        status = OpenWithOpener(ref.path);
    return WithWords(status, "OpenItem failed");
}

// Runs a body when the parameter count is the function's or (one more) the step's.
template <typename Body>
ResultAnswer<Done> WithCount(int16_t functionId, const HostDataVect* parms, uint16_t functionCount,
                             Body body) {
    uint32_t at = FirstParameterIndex(functionId);
    VELL_RETURN_IF_ERROR(CheckParameterCount(parms, static_cast<uint16_t>(functionCount + at)));
    return body(at, IsStepCall(functionId));
}

} // namespace
} // namespace vell::files

namespace vell::handlers::work {

ResultAnswer<Done> Vell_CopyItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms) {
    bool keepExtension = functionId == files::kCopyItemForExportId;
    return files::WithCount(functionId, parms, 3,
                            [&](uint32_t at, bool) { return files::CopyItem(parms, at, keepExtension); });
}

ResultAnswer<Done> Vell_MoveItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms) {
    return files::WithCount(functionId, parms, 2,
                            [&](uint32_t at, bool step) { return files::MoveItem(parms, at, step); });
}

ResultAnswer<Done> Vell_DeleteItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms) {
    return files::WithCount(functionId, parms, 2,
                            [&](uint32_t at, bool step) { return files::DeleteItem(parms, at, step); });
}

ResultAnswer<Done> Vell_RenameItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms) {
    return files::WithCount(functionId, parms, 2,
                            [&](uint32_t at, bool step) { return files::RenameItem(parms, at, step); });
}

ResultAnswer<Done> Vell_CreateFolder(int16_t functionId, const HostExprEnv*, const HostDataVect* parms) {
    return files::WithCount(functionId, parms, 2,
                            [&](uint32_t at, bool) { return files::CreateFolder(parms, at); });
}

ResultAnswer<Done> Vell_CreateAlias(int16_t functionId, const HostExprEnv*, const HostDataVect* parms) {
    return files::WithCount(functionId, parms, 2,
                            [&](uint32_t at, bool) { return files::CreateAlias(parms, at); });
}

ResultAnswer<Done> Vell_OpenItem(int16_t functionId, const HostExprEnv*, const HostDataVect* parms) {
    if (files::IsStepCall(functionId)) {
        VELL_RETURN_IF_ERROR(CheckParameterCount(parms, 3));
        return files::OpenItem(parms, 1);
    }
    uint32_t count = ParameterCount(parms);
    if (count < 1 || count > 2)
        return Status(err::kParamError, "The function expects 1 or 2 arguments.");
    return files::OpenItem(parms, 0);
}

} // namespace vell::handlers::work
