/*
 * Table tests for PathLastComponent and PathParent, covering a trailing slash, the root, relative,
 * empty and null paths, and paths starting with "..".
 */
#include "core/texts/posix_paths.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(PosixPaths, LastComponent) {
    struct Case {
        const char* path;
        const char* last;
    };
    // The trailing-slash case expects the folder itself, since the slash is dropped before the
    // search.
    const Case cases[] = {
        {"/Users/x/a.txt", "a.txt"},
        {"/Users/x/", "x"},
        {"a.txt", "a.txt"},
        {"", "."},
        {nullptr, "."},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathLastComponent(c.path), c.last) << (c.path ? c.path : "(null)");
}

TEST(PosixPaths, Parent) {
    struct Case {
        const char* path;
        const char* parent;
    };
    // In the ".." cases, ".." and "../" keep "..", while a slash after ".." gives the text before
    // it, so "../a" gives "..".
    const Case cases[] = {
        {"/Users/x/a.txt", "/Users/x"},
        {"/Users/x/", "/Users"},
        {"/Users", "/"},
        {"/", "/"},
        {"a/b", "a"},
        {"a", "."},
        {".", "."},
        {"", "."},
        {nullptr, "."},
        {"..", ".."},
        {"../", ".."},
        {"../a/b", "../a"},
        {"../a", ".."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathParent(c.path), c.parent) << (c.path ? c.path : "(null)");
}

} // namespace
} // namespace vell
