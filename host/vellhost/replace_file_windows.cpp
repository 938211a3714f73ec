/*
 * Replaces a Windows file in place. It makes the path absolute, opens a vell::NewFile, writes all
 * the bytes and then commits. Any failing step throws std::runtime_error with the system's
 * message.
 */
#include "printing.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/io.h"
#include "base/new_file_windows.h"
#include "hostapi/utf8_paths.h"

namespace vellhost {

// The new file takes the place of an existing one with ReplaceFile, which keeps the replaced file's
// identity (base/new_file_windows.h).
void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path target = std::filesystem::absolute(hostapi::PathFromUtf8(path));
    // Throwing ends the function, so no later step runs. Win32 codes use system_category, and
    // WriteAll's error uses generic_category.
    auto fail = [&](int error, const std::error_category& category) {
        throw std::runtime_error("cannot write " + path + ": " + category.message(error));
    };
    vell::NewFile file;
    if (const DWORD error = file.Open(target.wstring()); error != ERROR_SUCCESS)
        fail(static_cast<int>(error), std::system_category());
    if (vell::IoOutcome written = vell::WriteAll(file.Descriptor(), bytes); !written.Complete(bytes.size()))
        fail(written.error, std::generic_category());
    if (const DWORD error = file.Commit(true, true); error != ERROR_SUCCESS)
        fail(static_cast<int>(error), std::system_category());
}

} // namespace vellhost
