// The last component and the parent folder of a POSIX path, as texts.
#pragma once

#include <string>

namespace vell {

// The text behind the last "/" (one trailing "/" ignored); the whole text when it holds no "/";
// "." for an empty or null path.
std::string PathLastComponent(const char* path);

// The text before the last "/", one trailing "/" being ignored first; "." when the path is empty, is
// "." or holds no "/"; "/" for the root and for items directly below it; ".." for the path "..".
std::string PathParent(const char* path);

} // namespace vell
