/*
 * Writes a byte array through the streaming WriteFileAtomically, whose writer callback writes all
 * the bytes in one call.
 */
#include "files/containers/file_bytes.h"

namespace vell::files {

WriteOutcome WriteFileAtomically(const std::string& folderPath, const std::string& name, const uint8_t* bytes,
                                 uint64_t size, bool replace) {
    return WriteFileAtomically(
        folderPath, name, [&](FileWriter& file) { return file.Write(bytes, size); }, replace);
}

} // namespace vell::files
