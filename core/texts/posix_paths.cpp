/*
 * Derives the last component and the parent of a POSIX path by plain text work around the last
 * "/", without touching the file system; both first drop one trailing slash.
 */
#include "core/texts/posix_paths.h"

namespace vell {
namespace {

// The path without one trailing "/" (a lone "/" stays).
std::string WithoutTrailingSlash(const char* path) {
    std::string text = path == nullptr ? std::string() : std::string(path);
    // Only one slash goes, so "a//" becomes "a/"; requiring a size above 1 keeps the root "/".
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string PathLastComponent(const char* path) {
    std::string text = WithoutTrailingSlash(path);
    if (text.empty())
        return ".";
    if (text == "/")
        return "/";
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string PathParent(const char* path) {
    std::string text = WithoutTrailingSlash(path);
    // Without this, ".." holds no slash and would answer ".".
    if (text == "..")
        return "..";
    size_t slash = text.rfind('/');
    if (text.empty() || text == "." || slash == std::string::npos)
        return ".";
    // A slash at position 0 means an item just below the root, so "/Users" gives "/".
    if (slash == 0)
        return "/";
    return text.substr(0, slash);
}

} // namespace vell
