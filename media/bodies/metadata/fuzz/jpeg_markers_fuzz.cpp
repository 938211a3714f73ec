// Fuzzes the JPEG marker parser: loading, the EXIF data, saving and the dump.
#include "media/bodies/metadata/exif_dump.h"
#include "media/bodies/metadata/jpeg_data.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell;
    using namespace vell::bodies;
    std::shared_ptr<JPEGData> jpeg = JPEGDataNewFromData(data, size);
    if (!jpeg)
        return 0;
    ExifDumpClear();
    JPEGDataDump(*jpeg);
    // The EXIF data is taken only so that its parsing runs on every input; the result is not
    // examined.
    ExifDataPtr exif = JPEGDataGetExifData(*jpeg);
    std::vector<uint8_t> saved;
    // A successful save is parsed again, so the saver's output goes back through the loader; the
    // copy itself is never checked.
    if (JPEGDataSaveData(*jpeg, saved)) {
        std::shared_ptr<JPEGData> again = JPEGDataNewFromData(saved.data(), saved.size());
        (void)again;
    }
    return 0;
}
