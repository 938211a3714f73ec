// How the host of this platform names files in its texts and reads them: the path of a file in a
// reference or in Get ( FilePath ), and the reading of a file to embed in a container.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "objects/binary_data.h"

namespace hostapi::calc {

// The reference kind of a file named by its path on this platform: "filemac" or "filewin".
extern const char* const kFileReferenceKind;

// An absolute path as the host writes it behind a kind: the boot volume's name before the POSIX path
// ("/Linux/home/a/b.txt"), or the drive and the folders with "/" ("/C:/Users/a/b.txt",
// "//server/share/b.txt").
std::string HostPathOf(const std::filesystem::path& absolute);

// The absolute, normalised form of a UTF-8 path, against the current folder.
std::filesystem::path AbsolutePathOf(const std::string& path);

// The bytes of a plain file (UTF-8 path). Throws FileError for a file that cannot be opened or read, is
// not a plain file (a folder, FIFO or device; opened without waiting for a writer) or is larger than
// kMaxEmbeddedFileSize.
objects::StreamBytes ReadPlainFile(const std::string& path);

} // namespace hostapi::calc
