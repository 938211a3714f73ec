// Fuzzes the parsers of location texts (POSIX, Windows and the database's path style, with and without a
// kind prefix, relative to a base folder, and the lines of a container reference) in a sandbox with a
// home folder and a second volume. The first byte of the input picks the parser and the base; the rest
// is the text. A record that a parser answers as existing must name an existing item, and its reference
// text must read back to the same item (the same device and inode).
#include "files/paths/path_parameters.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"
#include "testing/file_test_support.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace vell;
using namespace vell::files;

struct Bases {
    XFileSpec folder;     // a folder on the second volume
    XFileSpec volumeRoot; // that volume's root
    XFileSpec home;       // a folder of the home folder, on the boot volume
    XFileSpec file;       // a file: no base folder
};

std::unique_ptr<vell::testing::Sandbox> sandbox;
Bases bases;

// The item's path; a folder may be named with or without a separator behind it.
std::string ItemPath(const XFileSpec& location) {
    std::string path;
    if (FileSpecToPOSIXPath(location, path) != 0)
        std::abort();
    return WithoutTrailingSeparators(path);
}

void CheckExisting(const XFileSpec& location) {
    const std::string path = ItemPath(location);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        std::abort();
    std::string text;
    if (FileSpecToReferenceText(location, text, "image") != 0)
        std::abort();
    // The same item, not the same spelling: a text may keep "." components that the reference drops.
    XFileSpec again;
    struct stat other {};
    if (FileSpecFromText(again, text.c_str(), bases.file) != 0 ||
        ::stat(ItemPath(again).c_str(), &other) != 0 || other.st_dev != st.st_dev ||
        other.st_ino != st.st_ino)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fs = std::filesystem;
    sandbox = std::make_unique<vell::testing::Sandbox>();
    fs::create_directories(sandbox->Data() / "x" / "Sub folder");
    fs::create_directories(sandbox->Home() / "Documents");
    vell::testing::WriteFile(sandbox->Data() / "x" / "b.jpg", "jpeg");
    vell::testing::WriteFile(sandbox->Home() / "Documents" / "a.txt", "text");
    if (FileSpecFromPOSIXPath(bases.folder, (sandbox->Data() / "x").c_str()) != 0 ||
        FileSpecFromPOSIXPath(bases.volumeRoot, sandbox->Data().c_str()) != 0 ||
        FileSpecFromPOSIXPath(bases.home, (sandbox->Home() / "Documents").c_str()) != 0 ||
        FileSpecFromPOSIXPath(bases.file, (sandbox->Data() / "x" / "b.jpg").c_str()) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const XFileSpec* const choices[] = {&bases.folder, &bases.volumeRoot, &bases.home, &bases.file};
    const XFileSpec& base = *choices[(data[0] >> 4) % 4];
    XFileSpec out;
    Status status;
    switch (data[0] % 8) {
    case 0:
        status = FileSpecFromText(out, text.c_str(), base);
        break;
    case 1:
        status = FileSpecFromPOSIXPath(out, text.c_str());
        break;
    case 2:
        status = ResolveRelativePOSIXPath(out, text.c_str(), base);
        break;
    case 3:
        status = FileSpecFromWindowsPath(out, text.c_str());
        break;
    case 4:
        // Answers success without checking that the item exists.
        (void)ResolveRelativeWindowsPath(out, text.c_str(), base);
        return 0;
    case 5:
        status = FileSpecFromFMPath(out, text.c_str(), &base, (data[0] & 8) != 0);
        break;
    case 6:
        status = FileSpecFromAbsoluteFMPath(out, text.c_str(), (data[0] & 8) != 0);
        break;
    default:
        status = FileSpecFromReferenceLines(text, &base, out);
        // A text without a line answers an empty record.
        if (out.volume.empty() && out.name.empty())
            return 0;
        break;
    }
    if (status.ok())
        CheckExisting(out);
    return 0;
}
