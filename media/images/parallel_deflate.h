// One zlib stream compressed in bands on several threads. Each band is deflated on its own and ends on a
// byte boundary (a sync flush; the last one ends the stream), so the bands' outputs laid end to end after
// the zlib header form one valid stream; their Adler-32s are joined into the stream's. The bands come in
// order while earlier ones are still being compressed, so producing the data overlaps compressing it.
// The bands' buffers are used again for later bands, so their pages are taken from the system once.
#pragma once

#include "media/images/image.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace vell::images {

// Bytes of a band that are all written before they are read, so never zero-filled first.
struct BandBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    size_t capacity = 0;

    ByteView View() const { return {data.get(), size}; }
};

class ParallelDeflate {
public:
    // The stream's bytes as they are ready, in order; the first piece begins with the zlib header and
    // the last one ends with the Adler-32. False stops the stream.
    using Emit = std::function<bool(ByteView piece)>;
    // Turns a band's bytes into the bytes compressed, in place; runs on the thread that compresses them.
    using Prepare = std::function<void(BandBytes& band)>;

    // At most `mostAtOnce` bands (and no more than there are processors to use) are compressed at once.
    ParallelDeflate(int level, int strategy, unsigned mostAtOnce, Emit emit);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // A buffer of `size` bytes (under 1 GiB) for the next band, one a finished band left where there is
    // one. Throws std::bad_alloc when there is none to be had.
    BandBytes Buffer(size_t size);
    // The next band; waits while as many bands are being compressed as may be at once.
    bool Add(BandBytes band, Prepare prepare = {});
    // Ends the stream after the bands added; false when a band could not be compressed or emitted.
    bool Finish();

private:
    struct Band {
        BandBytes input;
        Prepare prepare;
    };
    struct Compressed {
        BandBytes input;
        BandBytes output; // with room for the Adler-32 after it when last
        uint32_t adler = 1;
        bool last = false;
        bool ok = false;
    };

    // False when the band's output cannot be had.
    bool Start(Band band, bool last);
    bool EmitOldest();

    int level_;
    int strategy_;
    Emit emit_;
    unsigned inFlightLimit_;
    std::optional<Band> held_; // the newest band, started once it is known whether it is the last
    std::deque<std::future<Compressed>> inFlight_;
    std::vector<BandBytes> spare_;
    bool first_ = true;
    bool failed_ = false;
    uint32_t adler_ = 1;
};

} // namespace vell::images
