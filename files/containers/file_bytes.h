// Whole files read into and written from byte buffers. A read takes plain files only (a FIFO or a
// device is never opened for reading as a file) of any size up to a cap. A write goes to a new file in
// the target's folder that is then renamed over the target, so the old file stays whole until
// the new one is complete, and stays as it was when anything fails.
#pragma once

#include "base/status.h"

#include "files/containers/byte_buffer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vell::files {

// Files larger than this are not read into memory (-108).
inline constexpr uint64_t kMaxFileReadSize = uint64_t{8} << 30;

// How large a file a read takes, and what it answers for a larger one: the size is checked before a
// byte is read.
struct FileReadLimit {
    uint64_t maxSize = kMaxFileReadSize;
    int32_t tooLarge = err::kMemoryFull;
};

// The file's bytes: 0, -1302 for an item that is not a plain file, the limit's answer for a file too
// large (-108 by default; -108 also for no memory), -36 when the file ends before its size, or the
// status of the failing system call.
Status ReadFileToBuffer(const std::string& path, ByteBuffer& buffer, FileReadLimit limit = {});

// Where a write failed.
enum class WriteStage {
    kNone,     // it did not
    kCreate,   // the temporary file could not be made (folder missing, bad name, permissions)
    kWrite,    // the bytes could not be written (disk space)
    kReplace,  // the temporary file could not take the target's place
    kExisting, // the target exists and was not to be replaced
};

struct WriteOutcome {
    Status status;
    WriteStage stage = WriteStage::kNone;
};

// The new file a write fills, in the platform's form (a descriptor, a handle).
class FileWriter {
public:
    virtual ~FileWriter() = default;
    // Writes all the bytes behind those written so far; fails with the system's status of the failed
    // write.
    virtual Status Write(const uint8_t* bytes, uint64_t size) = 0;
};

// Writes the bytes as the file `name` in the folder. An existing target is replaced (atomically, its
// permission bits or attributes kept) only when `replace` is set; otherwise the answer is -48 at stage
// kExisting. Nothing is left behind on failure, nor when the process ends half-way (base/new_file.h); a
// link as the target is replaced itself, and a folder on the way is reached only through links that
// may be followed for writing (base/file_place.h). A target that is no regular file nor link (a folder,
// a FIFO, a socket, a device) is refused with -1302 at stage kCreate, before anything is made.
WriteOutcome WriteFileAtomically(const std::string& folderPath, const std::string& name, const uint8_t* bytes,
                                 uint64_t size, bool replace);
// The same with contents that writeContents writes to the file it is given (answering its failure, if
// any), so that they need not be in memory whole.
WriteOutcome WriteFileAtomically(const std::string& folderPath, const std::string& name,
                                 const std::function<Status(FileWriter& file)>& writeContents, bool replace);

} // namespace vell::files
