#include "bundle_folder.h"

// The record holds the folder's path.
std::string BundleFolder(uint64_t pluginBundle) {
    return reinterpret_cast<const char*>(pluginBundle);
}
