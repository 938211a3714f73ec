/*
 * Defines the POSIX versions of the test-case hooks declared in host_paths_test_cases.h. It also
 * checks that the boot volume setting is placed before the POSIX path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/environment.h"
#include "exprenv/file_containers.h"
#include "exprenv/host_paths.h"
#include "exprenv/host_paths_test_cases.h"

namespace hostapi::calc {

std::vector<ReferenceCase> PlatformReferenceCases() {
    // Dot segments are removed before the path is written. For "/home/a/" the trailing slash stays
    // in the host path, while the name field is "a".
    return {{"/home/a/b.txt", "size:0,0\rfile:b.txt\rfilemac:/Linux/home/a/b.txt"},
            {"/home/./a/../b.txt", "size:0,0\rfile:b.txt\rfilemac:/Linux/home/b.txt"},
            {"/home/a/", "size:0,0\rfile:a\rfilemac:/Linux/home/a/"}};
}

// Makes a FIFO in the test's folder and adds /dev/zero as a device.
std::vector<std::string> NonPlainFiles(const std::filesystem::path& folder) {
    std::filesystem::path fifo = folder / "fifo";
    // A failed mkfifo is reported, but the FIFO's path is still returned.
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    return {fifo.string(), "/dev/zero"};
}

namespace {

// The second check runs after the setting is unset, so "/" gets the default volume: "/Linux/".
TEST(PosixHostPaths, TheBootVolumesNameComesBeforeThePath) {
    vell::SetEnv("VELLARION_BOOT_VOLUME_NAME", "Disk");
    EXPECT_EQ(HostPathOf("/home/a/b.txt"), "/Disk/home/a/b.txt");
    EXPECT_EQ(ReferenceTextFor("/home/./a/../b.txt"), "size:0,0\rfile:b.txt\rfilemac:/Disk/home/b.txt");
    vell::SetEnv("VELLARION_BOOT_VOLUME_NAME", nullptr);
    EXPECT_EQ(HostPathOf("/"), "/Linux/");
}

} // namespace
} // namespace hostapi::calc
