// Fuzzes the reading of ID3 tags from the bytes of a container stream: every value, the information
// lists, the picture and the ID3v2.3 rendering.
#include "hostapi/host.h"
#include "media/metadata/id3_container_reader.h"
#include "media/metadata/id3_tags.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell;
    host::BinaryData binary;
    if (binary.Add(host::QuadChar("MP3 "), static_cast<uint32_t>(size), data) != 0)
        return 0;
    KVSID3ContainerReader reader;
    if (reader.Open(binary.get(), 0) != 0)
        return 0;
    ID3TagSource source;
    if (source.OpenStream(&reader) != 0)
        return 0;
    bool isPicture = false;
    BuildID3InfoList(source, "", false, isPicture);
    BuildID3InfoList(source, "", true, isPicture);
    for (const char* name : {"Name", "Year", "Genre", "Comment", "Picture", "CDID"})
        BuildID3InfoList(source, name, false, isPicture);
    host::BinaryData picture;
    ReadID3Picture(source, "Picture", picture.get());
    TagLib::ByteVector rendered;
    std::string problem;
    RenderID3v23Tag(source, rendered, problem);
    return 0;
}
