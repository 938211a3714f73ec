// For the tests of files in containers: what differs between the platforms.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hostapi::calc {

struct ReferenceCase {
    std::string path;
    std::string expected; // the reference text
};

// Absolute paths of this platform and the reference texts that name them.
std::vector<ReferenceCase> PlatformReferenceCases();

// Items that are no plain files (FIFOs, devices), made in `folder` where they must be made.
std::vector<std::string> NonPlainFiles(const std::filesystem::path& folder);

} // namespace hostapi::calc
