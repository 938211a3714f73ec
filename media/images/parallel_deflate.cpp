#include "media/images/parallel_deflate.h"

#include "base/byte_order.h"
#include "base/processors.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace vell::images {
namespace {

// The zlib header; a sync flush's empty stored block; the Adler-32 after the last band.
constexpr size_t kHeaderBytes = 2, kFlushRoom = 16, kTrailerBytes = 4;

// The zlib header for a 32 KiB window, its level field as zlib sets it for the level and strategy.
void WriteHeader(uint8_t* out, int level, int strategy) {
    const int flevel = strategy >= Z_HUFFMAN_ONLY || (level >= 0 && level < 2) ? 0
                       : level == Z_DEFAULT_COMPRESSION || level == 6          ? 2
                       : level < 6                                             ? 1
                                                                               : 3;
    const unsigned cmf = 0x78, flg = unsigned(flevel) << 6;
    out[0] = uint8_t(cmf);
    out[1] = uint8_t(flg + 31 - (cmf * 256 + flg) % 31);
}

// The most a band's compressed form takes, with the header, the flush and the trailer.
size_t CompressedRoom(size_t size) {
    return compressBound(uLong(size)) + kHeaderBytes + kFlushRoom + kTrailerBytes;
}

// Deflates one band as raw deflate data ending on a byte boundary, or ending the stream when last, into
// out after its first `start` bytes, leaving room for the trailer.
bool DeflateBand(ByteView in, int level, int strategy, bool last, size_t start, BandBytes& out) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = uInt(in.size());
    stream.next_out = out.data.get() + start;
    stream.avail_out = uInt(out.capacity - start - kTrailerBytes);
    const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done =
        last ? status == Z_STREAM_END : status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    out.size = start + stream.total_out;
    deflateEnd(&stream);
    return done;
}

} // namespace

ParallelDeflate::ParallelDeflate(int level, int strategy, unsigned mostAtOnce, Emit emit)
    : level_(level), strategy_(strategy), emit_(std::move(emit)),
      inFlightLimit_(std::clamp(mostAtOnce, 1u, UsableProcessors())) {}

ParallelDeflate::~ParallelDeflate() {
    // The futures wait for their threads as they go.
    inFlight_.clear();
}

BandBytes ParallelDeflate::Buffer(size_t size) {
    const auto fits =
        std::find_if(spare_.begin(), spare_.end(), [size](const BandBytes& b) { return b.capacity >= size; });
    if (fits == spare_.end())
        return {std::make_unique_for_overwrite<uint8_t[]>(size), size, size};
    BandBytes buffer = std::move(*fits);
    spare_.erase(fits);
    buffer.size = size;
    return buffer;
}

bool ParallelDeflate::Add(BandBytes band, Prepare prepare) {
    if (held_ && !failed_)
        failed_ = !Start(std::move(*held_), false);
    held_ = Band{std::move(band), std::move(prepare)};
    while (!failed_ && inFlight_.size() >= inFlightLimit_)
        failed_ = !EmitOldest();
    return !failed_;
}

bool ParallelDeflate::Finish() {
    if (!failed_ && held_)
        failed_ = !Start(std::move(*held_), true);
    held_.reset();
    while (!failed_ && !inFlight_.empty())
        failed_ = !EmitOldest();
    return !failed_;
}

bool ParallelDeflate::Start(Band band, bool last) {
    Compressed job;
    job.input = std::move(band.input);
    try {
        job.output = Buffer(CompressedRoom(job.input.size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    job.last = last;
    const bool first = first_;
    first_ = false;
    const int level = level_, strategy = strategy_;
    // One processor: the band is compressed when it is emitted, on this thread.
    const auto policy = inFlightLimit_ > 1 ? std::launch::async : std::launch::deferred;
    inFlight_.push_back(std::async(
        policy, [job = std::move(job), prepare = std::move(band.prepare), first, level, strategy]() mutable {
            if (prepare)
                prepare(job.input);
            const size_t start = first ? kHeaderBytes : 0;
            job.ok = DeflateBand(job.input.View(), level, strategy, job.last, start, job.output);
            if (job.ok && first)
                WriteHeader(job.output.data.get(), level, strategy);
            job.adler = uint32_t(adler32(1, job.input.data.get(), uInt(job.input.size)));
            return std::move(job);
        }));
    return true;
}

bool ParallelDeflate::EmitOldest() {
    Compressed band = inFlight_.front().get();
    inFlight_.pop_front();
    if (!band.ok)
        return false;
    adler_ = uint32_t(adler32_combine(adler_, band.adler, z_off_t(band.input.size)));
    if (band.last) {
        StoreBigEndian(band.output.data.get() + band.output.size, adler_);
        band.output.size += kTrailerBytes;
    }
    const bool emitted = emit_(band.output.View());
    spare_.push_back(std::move(band.input));
    spare_.push_back(std::move(band.output));
    return emitted;
}

} // namespace vell::images
