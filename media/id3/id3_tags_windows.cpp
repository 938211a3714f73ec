#include "media/id3/id3_tags.h"

extern "C" void VellNewID3Tags(std::unique_ptr<vell::id3::ID3Tags>* tags);

namespace vell::id3 {

// The Windows build links TagLib's side.
Result<std::unique_ptr<ID3Tags>> NewID3Tags() {
    std::unique_ptr<ID3Tags> tags;
    VellNewID3Tags(&tags);
    return tags;
}

} // namespace vell::id3
