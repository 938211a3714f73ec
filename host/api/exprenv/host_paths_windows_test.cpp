/*
 * Defines the Windows versions of the test-case hooks declared in host_paths_test_cases.h, for use
 * by the shared tests.
 */
#include <gtest/gtest.h>

#include "exprenv/file_containers.h"
#include "exprenv/host_paths.h"
#include "exprenv/host_paths_test_cases.h"

namespace hostapi::calc {

std::vector<ReferenceCase> PlatformReferenceCases() {
    // The cases cover backslashes turning into slashes, dot segments being removed, a network path
    // keeping its two leading slashes, and multi-byte UTF-8 names passing through byte for byte.
    return {{"C:\\Users\\a\\b.txt", "size:0,0\rfile:b.txt\rfilewin:/C:/Users/a/b.txt"},
            {"C:/Users/./a/../b.txt", "size:0,0\rfile:b.txt\rfilewin:/C:/Users/b.txt"},
            {"\\\\server\\share\\b.txt", "size:0,0\rfile:b.txt\rfilewin://server/share/b.txt"},
            {"C:\\Users\\Gr\xC3\xBC\xC3\x9F"
             "e\\\xE2\x82\xAC.txt",
             "size:0,0\rfile:\xE2\x82\xAC.txt\rfilewin:/C:/Users/Gr\xC3\xBC\xC3\x9F"
             "e/\xE2\x82\xAC.txt"}};
}

std::vector<std::string> NonPlainFiles(const std::filesystem::path&) {
    // Covers a device name, the same device in its "\\.\" form, and the console.
    return {"NUL", "\\\\.\\NUL", "CON"};
}

} // namespace hostapi::calc
