// The test plug-in's bundle folder, from what the host's call record holds for it.
#pragma once

#include <cstdint>
#include <string>

// The folder's UTF-8 path.
std::string BundleFolder(uint64_t pluginBundle);
