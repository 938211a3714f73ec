// The Windows forms of the file manager's file references and open files, which the container export
// writes through: a file reference is a path record, and an open file is a reference number in the
// process's open-file table.
//
// The table is one per process: FileRefTableCreate makes it (the plug-in's Init) and FileRefTableDestroy
// closes every file still open in it (its Shutdown). The table runs on the host's thread only: no lock.
//
// Statuses: 0; -50 a bad argument, an unknown reference number or no table; -2110 a path of 300
// characters or more; -48 the file to create exists; -37 a name that cannot name one item in its
// folder; -43 a path that is not valid UTF-8; -42 every reference number is in use; else the system's
// error (2 file not found, 3 path not found, 5 access denied, 6 an unknown number at a write).
#pragma once

#include "base/status.h"
#include "platform/windows/unique_handle.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

namespace vell::windows {

inline constexpr size_t kFileRefUnits = 300;

// An absolute path, NUL-terminated and zero-filled behind the text; a folder's path ends in "\".
struct WinFileRef {
    wchar_t path[kFileRefUnits];
};
static_assert(sizeof(wchar_t) == 2);
static_assert(sizeof(WinFileRef) == 600);

// Reference numbers for open files. Numbers count up from the first one, wrapping from 32767 to -32768;
// a turn that comes to -1 or 0 moves on by one (so -2 is followed by 0, then 1): -1 is never handed out,
// nor a number still in use.
class FileRefTable {
public:
    static constexpr int16_t kFirstNumber = 100;

    explicit FileRefTable(int16_t nextNumber = kFirstNumber) : next_(nextNumber) {}

    // The next free number; -42 when every number is in use.
    Result<int16_t> NextNumber();
    // Keeps the open file under the next free number and answers it; the handle is closed on failure.
    Result<int16_t> Add(UniqueHandle handle);
    // The open file of the number; null for an unknown number.
    HANDLE Find(int16_t number) const;
    // Closes the file of the number; false for an unknown number.
    bool Close(int16_t number);
    size_t Size() const { return files_.size(); }

private:
    std::map<int16_t, UniqueHandle> files_;
    int16_t next_;
};

// The process's table: made anew (numbers from 100, any earlier table closed) and ended with its files.
void FileRefTableCreate();
void FileRefTableDestroy();
// On the process's table; -50 when there is none.
Result<int16_t> FileRefTableAdd(UniqueHandle handle);
Result<int16_t> FileRefTableNextNumber();

// The reference of an existing item at a UTF-8 path; isFolder (optional) tells whether it is a folder.
// The reference is zero-filled first, whatever the outcome.
Status PathToFSRef(const char* utf8Path, WinFileRef* ref, bool* isFolder = nullptr);

// Creates the empty file name in the folder (only if it does not exist) and hands out its reference,
// also when the file exists already (-48).
Status CreateNewFile(const WinFileRef& folder, std::wstring_view name, WinFileRef* file);

// Opens the existing file into the process's table. Permission 2 or 32 writes, 3 or 4 read and write,
// any other reads; 4 shares reading and writing with others, every other shares nothing.
Status OpenFileRef(const WinFileRef& file, int8_t permission, int16_t* number);

// Writes the bytes into the open file. Position mode (its low two bits) 1 writes at the offset from the
// start and leaves the file position where it was; 0 and 3 write at the position and leave it behind
// the data; 2 (from the end) is refused (-50). The write's system error in 16 bits.
Status WriteFileRef(int16_t number, uint16_t positionMode, int64_t offset, uint32_t count, const void* data,
                    uint32_t* written = nullptr);

// Closes the open file and frees its number.
Status CloseFileRef(int16_t number);

// Deletes the file.
Status DeleteFileObject(const WinFileRef& file);

} // namespace vell::windows
