#include "media/images/parallel_deflate.h"
#include "testing/processors.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace vell::images {
namespace {

// Bands of `sizes` bytes, runs and noise mixed so that each band compresses some.
std::vector<Bytes> MakeBands(const std::vector<size_t>& sizes) {
    std::mt19937 random(7);
    std::vector<Bytes> bands;
    for (size_t size : sizes) {
        Bytes band(size);
        for (size_t i = 0; i < size; ++i)
            band[i] = (i / 97) % 3 == 0 ? uint8_t(random()) : uint8_t(i / 31);
        bands.push_back(std::move(band));
    }
    return bands;
}

// Hands the bytes to the stream as a band in one of its buffers.
bool AddBand(ParallelDeflate& deflate, const Bytes& bytes) {
    BandBytes band = deflate.Buffer(bytes.size());
    std::copy(bytes.begin(), bytes.end(), band.data.get());
    return deflate.Add(std::move(band));
}

// The stream the bands make, deflated with `level` and `strategy`, `atOnce` bands at a time; empty when it
// failed.
Bytes DeflateInBands(const std::vector<Bytes>& bands, int level, int strategy, unsigned atOnce = 8) {
    Bytes stream;
    size_t pieces = 0;
    ParallelDeflate deflate(level, strategy, atOnce, [&](ByteView piece) {
        stream.insert(stream.end(), piece.begin(), piece.end());
        ++pieces;
        return true;
    });
    for (const Bytes& band : bands)
        if (!AddBand(deflate, band))
            return {};
    if (!deflate.Finish())
        return {};
    EXPECT_EQ(pieces, bands.size());
    return stream;
}

// zlib's own inflate, which checks the header and the Adler-32.
Bytes Inflate(const Bytes& stream, size_t expected) {
    Bytes out(expected + 1);
    uLongf length = uLongf(out.size());
    if (uncompress(out.data(), &length, stream.data(), uLong(stream.size())) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

// The bands joined are one valid zlib stream of the bands' bytes in order, whatever the number of bands,
// their sizes, the level and strategy, and whether they are compressed on one thread or several; and the
// same bytes however many are compressed at once.
TEST(ParallelDeflate, BandsJoinIntoOneStream) {
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
        int level, strategy;
    };
    const Case cases[] = {
        {"one_band", {5000}, Z_DEFAULT_COMPRESSION, Z_RLE},
        {"many_bands",
         {70000, 1, 120000, 0, 33333, 250000, 4096, 9, 100000, 77},
         Z_DEFAULT_COMPRESSION,
         Z_RLE},
        {"fastest", {40000, 40000, 40000}, 1, Z_DEFAULT_STRATEGY},
        {"best", {40000, 12, 40000}, 9, Z_FILTERED},
        {"stored", {30000, 30000}, 0, Z_DEFAULT_STRATEGY},
    };
    for (const bool oneProcessor : {false, true}) {
        for (const Case& c : cases) {
            const std::vector<Bytes> bands = MakeBands(c.sizes);
            Bytes whole;
            for (const Bytes& band : bands)
                whole.insert(whole.end(), band.begin(), band.end());
            Bytes stream;
            vell::testing::RunOnThread(oneProcessor,
                                       [&] { stream = DeflateInBands(bands, c.level, c.strategy); });
            ASSERT_FALSE(stream.empty()) << c.name;
            EXPECT_EQ(Inflate(stream, whole.size()), whole)
                << c.name << (oneProcessor ? " on one processor" : "");
            for (const unsigned atOnce : {1u, 3u})
                EXPECT_EQ(DeflateInBands(bands, c.level, c.strategy, atOnce), stream)
                    << c.name << ", " << atOnce << " at once";
        }
    }
}

// A band that cannot be emitted stops the stream.
TEST(ParallelDeflate, AFailedEmitStops) {
    const std::vector<Bytes> bands = MakeBands({1000, 1000, 1000});
    int emitted = 0;
    ParallelDeflate deflate(Z_DEFAULT_COMPRESSION, Z_RLE, 2, [&](ByteView) { return ++emitted < 2; });
    bool ok = true;
    for (const Bytes& band : bands)
        ok = AddBand(deflate, band) && ok;
    ok = deflate.Finish() && ok;
    EXPECT_FALSE(ok);
    EXPECT_EQ(emitted, 2);
}

} // namespace
} // namespace vell::images
