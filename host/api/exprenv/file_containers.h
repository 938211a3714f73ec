// Files as the host stores them in containers: read whole for embedding (with the data stream's type
// taken from the file name's extension and, for PNG, GIF and JPEG, the picture's size from its header),
// or named by a reference text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostapi/registry.h"
#include "objects/binary_data.h"

namespace hostapi::calc {

// Files larger than this are not embedded.
constexpr uint64_t kMaxEmbeddedFileSize = uint64_t{1} << 30;

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PictureSize {
    uint32_t width;
    uint32_t height;
};

struct EmbeddedFile {
    std::string name; // the file's name, without its folder
    vell::FourCC dataType;
    objects::StreamBytes bytes;
    std::optional<PictureSize> size;
};

// The data stream's type for a file name: "JPEG", "PNGf", … by extension (any case), else "FILE".
vell::FourCC StreamTypeForName(std::string_view fileName);

// The picture's size as its header gives it, for the types "PNGf", "GIFf", "JPEG" and "PICT" (a picture
// without its file header, as a container holds it).
std::optional<PictureSize> PictureSizeOf(vell::FourCC type, std::span<const uint8_t> bytes);

// The bytes of a file of expectedSize bytes, read through readSome (which answers the bytes it read into
// the room given, 0 at the end, and throws FileError when it fails) on to the end, since the file may
// have grown. Throws FileError when they are more than kMaxEmbeddedFileSize; path names the file in it.
objects::StreamBytes ReadToEnd(const std::string& path, uint64_t expectedSize,
                               const std::function<size_t(uint8_t* into, size_t room)>& readSome);

// Reads a plain file whole (at most kMaxEmbeddedFileSize bytes), a picture file without its 512-byte
// header. Throws FileError for a file that cannot be read, is not a plain file (a folder, FIFO or
// device) or is too large.
EmbeddedFile ReadFileToEmbed(const std::string& path);

// "size:0,0" CR "file:" name CR kind ":" path, the kind and path of this platform's form
// (exprenv/host_paths.h): "filemac:/Linux/home/a/b.txt", "filewin:/C:/Users/a/b.txt". The path is made
// absolute against the current folder. Throws FileError for a path that a reference text cannot carry.
std::string ReferenceTextFor(const std::string& path);

// The boot volume's name: the setting VELLARION_BOOT_VOLUME_NAME, "Linux" when unset or empty.
std::string BootVolumeName();

} // namespace hostapi::calc
