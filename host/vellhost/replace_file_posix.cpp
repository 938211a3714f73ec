#include "printing.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/io.h"
#include "base/new_file.h"

namespace vellhost {

void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The file is reached as every file to be written is (base/file_place.h): another user's link in a
    // shared folder does not choose it, and nothing but a regular file is replaced.
    vell::NewFile file;
    int error = file.Open(path);
    if (error == 0)
        if (const vell::IoOutcome written = vell::WriteAll(file.Descriptor(), bytes);
            !written.Complete(bytes.size()))
            error = written.error != 0 ? written.error : EIO;
    if (error == 0)
        error = file.Commit(true, true);
    if (error == EISDIR)
        throw std::runtime_error("cannot write " + path + ": not a plain file");
    if (error != 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

} // namespace vellhost
