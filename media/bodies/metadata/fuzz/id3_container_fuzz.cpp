// Fuzzes the reading of ID3 tags from the bytes of a container stream: every value, the information
// lists, the picture and the rendering for writing; and the reading of an ID3v1 tag at the end.
#include "hostapi/host.h"
#include "media/bodies/metadata/id3_container_reader.h"
#include "media/bodies/metadata/id3_tags.h"
#include "media/id3/taglib/id3_v1_tag.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell;
    using namespace vell::bodies;
    using namespace vell::id3;
    host::BinaryData binary;
    if (binary.Add(host::QuadChar("MP3 "), static_cast<uint32_t>(size), data) != 0)
        return 0;
    KVSID3ContainerReader reader;
    if (reader.Open(binary.get(), 0) != 0)
        return 0;
    ID3TagSource source;
    if (!source.OpenStream(reader).ok())
        return 0;
    bool isPicture = false;
    source.Tags().InfoList("", false, isPicture);
    source.Tags().InfoList("", true, isPicture);
    for (const char* name : {"Name", "Year", "Genre", "Comment", "Picture", "CDID"})
        source.Tags().InfoList(name, false, isPicture);
    host::BinaryData picture;
    ReadID3Picture(source, "Picture", picture.get());
    static_cast<void>(source.Tags().Render());
    if (size >= kID3v1TagSize) {
        const std::span<const uint8_t, kID3v1TagSize> last(data + size - kID3v1TagSize, kID3v1TagSize);
        if (const std::optional<ID3v1Fields> fields = ParseID3v1Tag(last))
            RenderID3v1Tag(*fields);
    }
    return 0;
}
