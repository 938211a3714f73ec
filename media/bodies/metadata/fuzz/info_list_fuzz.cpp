// Fuzzes the information-list parser of Vell_SetMetadata on a tag with one frame of each kind it
// sets, then renders the result as an ID3v2.3 tag.
#include "media/id3/taglib/id3_tag_source.h"

#include <taglib/tbytevectorstream.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// ID3v2.3: TIT2 "T", TCON "(17)", COMM "eng" "" "c".
const unsigned char kTag[] = {
    'I', 'D', '3', 3,   0, 0, 0, 0, 0, 43,                        //
    'T', 'I', 'T', '2', 0, 0, 0, 2, 0, 0,  0, 'T',                //
    'T', 'C', 'O', 'N', 0, 0, 0, 5, 0, 0,  0, '(', '1', '7', ')', //
    'C', 'O', 'M', 'M', 0, 0, 0, 6, 0, 0,  0, 'e', 'n', 'g', 0,   'c',
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell;
    using namespace vell::id3;
    TagLib::ByteVector bytes(reinterpret_cast<const char*>(kTag), sizeof kTag);
    TagLib::ByteVectorStream stream(bytes);
    ID3TagSource source;
    if (!source.OpenStream(&stream).ok())
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)ParseInfoList(source.TagForWriting(), 1, text);
    static_cast<void>(RenderID3Tag(source));
    return 0;
}
