// The Windows form of base/new_file.h: a new file made whole beside its target before it gets the
// target's name. It is created under a temporary name of its own in the target's folder
// (".vellarion-<pid>-<random>.tmp", created new, never opened over an existing item), written, and then
// takes a free name by a rename or an existing file's place with ReplaceFile, which keeps the replaced
// file's identity (creation time, short name, security, attributes, named streams). A read-only file, a
// folder or a device is never replaced. Errors are the system's error codes.
//
// ReplaceFile can fail half-way. After ERROR_UNABLE_TO_MOVE_REPLACEMENT (1176) the target is gone, and
// after ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (1177) it lies under another name, while the new file keeps
// its temporary name: the new file then takes the free name by a rename, and where that fails too it
// stays under its temporary name, the only copy of the data. After any other failure the target is as it
// was and the new file is removed.
#pragma once

#include "base/unique_fd.h"

#include <string>

namespace vell {

// A system error code (DWORD).
using SystemError = unsigned long;

// Puts the replacement in the place of the replaced file: the system's ReplaceFileW without a backup,
// ignoring merge errors. 0 or the system's error code. Tests give a function of their own to Commit.
using ReplaceFileFunction = SystemError (*)(const wchar_t* replaced, const wchar_t* replacement);
SystemError SystemReplaceFile(const wchar_t* replaced, const wchar_t* replacement);

class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the new file (read and write, shared with no one) beside the target, a UTF-16 path, with
    // the file attributes given (those the replaced file hands on). 0 or the system's error code.
    SystemError Open(const std::wstring& target, unsigned long attributes = 0);
    // The open file as the C library's descriptor and as the system's handle (a HANDLE).
    int Descriptor() const { return file_.Get(); }
    void* Handle() const;
    const std::wstring& Target() const { return target_; }

    // Puts the file at its target, replacing the file there, or with replace false only when the name
    // is still free (ERROR_FILE_EXISTS). With sync the file is on the disk before it takes the name.
    // 0 or the system's error code; the file is gone after a failure unless KeptAsOnlyCopy.
    SystemError Commit(bool replace, bool sync, ReplaceFileFunction replaceFile = SystemReplaceFile);

    // After a failed Commit: the replace removed the target and the file could not take its name, so it
    // stays under TemporaryPath, the only copy of the data.
    bool KeptAsOnlyCopy() const { return kept_; }
    const std::wstring& TemporaryPath() const { return temporaryPath_; }

private:
    // Closes and removes the file unless it took its name or is the only copy.
    void Discard();
    SystemError ReplaceExisting(ReplaceFileFunction replaceFile);

    UniqueFd file_;
    std::wstring target_;
    std::wstring temporaryPath_;
    bool kept_ = false;
};

} // namespace vell
