/*
 * Reduces an RGBA image to a palette of at most 256 entries and one index per pixel. Each pixel is
 * either marked transparent (when transparency is kept and alpha is below 128) or blended onto
 * white. If the distinct opaque colours fit in the slots, they become the palette exactly.
 * Otherwise a histogram with 5 bits per channel is split by median cut, each box's mean becomes an
 * entry, and each occupied bin maps to its nearest entry. A last pass writes the indices.
 */
#include "media/images/palette.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace vell::images {
namespace {

// 32768 bins, one for each 5-bit red, green and blue triple.
constexpr uint32_t kBins = 1u << 15; // 5 bits per channel

// Blends the pixel over white with rounding: (c·a + 255·(255 − a) + 127) / 255. For example, c = 0
// and a = 128 gives (0 + 32385 + 127) / 255 = 127.
inline Rgba OpaquePixel(const uint8_t* p) {
    if (p[3] == 255)
        return {p[0], p[1], p[2], 255};
    const uint32_t alpha = p[3], white = 255 * (255 - alpha);
    auto mix = [&](uint8_t c) { return static_cast<uint8_t>((c * alpha + white + 127) / 255); };
    return {mix(p[0]), mix(p[1]), mix(p[2]), 255};
}

// Packs the 24 bits of RGB; alpha is left out because every pixel is opaque by this point.
inline uint32_t Key(Rgba c) {
    return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// Keeps the top 5 bits of each channel, with red highest. For example, (255, 128, 0) gives 31<<10
// | 16<<5 | 0 = 32256.
inline uint32_t Bin(Rgba c) {
    return uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | uint32_t(c.b >> 3);
}

// Widens 5 bits to 8 by repeating the top bits: 31 gives 255, 16 gives 132, and 0 gives 0.
inline uint8_t Expand5(uint32_t v) {
    return static_cast<uint8_t>(v << 3 | v >> 2);
}

// A box of the 5-5-5 colour cube: the low and high bin coordinate of each channel, both included.
struct ColourBox {
    std::array<uint8_t, 3> low{};
    std::array<uint8_t, 3> high{};
    // The number of pixels that fall in the box's bins.
    uint64_t count = 0;
};

uint32_t BinAt(int r, int g, int b) {
    return uint32_t(r) << 10 | uint32_t(g) << 5 | uint32_t(b);
}

// Shrinks the box to the bins it holds and counts them.
void Fit(ColourBox& box, const std::vector<uint32_t>& histogram) {
    // The bounds start inverted, so the first occupied bin sets both ends.
    std::array<uint8_t, 3> low{31, 31, 31}, high{0, 0, 0};
    box.count = 0;
    for (int r = box.low[0]; r <= box.high[0]; ++r)
        for (int g = box.low[1]; g <= box.high[1]; ++g)
            for (int b = box.low[2]; b <= box.high[2]; ++b) {
                const uint32_t n = histogram[BinAt(r, g, b)];
                if (n == 0)
                    continue;
                box.count += n;
                const std::array<uint8_t, 3> at{uint8_t(r), uint8_t(g), uint8_t(b)};
                for (int c = 0; c < 3; ++c) {
                    low[c] = std::min(low[c], at[c]);
                    high[c] = std::max(high[c], at[c]);
                }
            }
    // A box with no pixels keeps its old bounds; its zero count marks it as empty.
    if (box.count != 0) {
        box.low = low;
        box.high = high;
    }
}

// Splits the box at the median of its longest side; false when it is a single bin.
bool Split(ColourBox& box, ColourBox& other, const std::vector<uint32_t>& histogram) {
    // The strict comparison means ties keep the earlier channel, in the order red, green, blue.
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (box.high[c] - box.low[c] > box.high[axis] - box.low[axis])
            axis = c;
    // The chosen axis is the longest, so if it is a single bin, the whole box is one bin.
    if (box.high[axis] == box.low[axis])
        return false;
    // Pixel counts for each coordinate along the chosen axis.
    std::array<uint64_t, 32> slice{};
    for (int r = box.low[0]; r <= box.high[0]; ++r)
        for (int g = box.low[1]; g <= box.high[1]; ++g)
            for (int b = box.low[2]; b <= box.high[2]; ++b)
                slice[axis == 0 ? r : axis == 1 ? g : b] += histogram[BinAt(r, g, b)];
    // The cut leaves at least the last slice above it: the box was fitted, so both ends hold pixels.
    uint64_t seen = 0;
    int cut = box.low[axis];
    // Stops at the first coordinate where the running count reaches half the box, and at high − 1
    // at the latest. For example, low 2, high 5 and slices 10, 0, 0, 30 give cut = 4, so the
    // ranges are 2..4 and 5..5, and Fit then shrinks the first to 2..2.
    for (; cut < box.high[axis] - 1; ++cut) {
        seen += slice[cut];
        if (seen * 2 >= box.count)
            break;
    }
    other = box;
    box.high[axis] = static_cast<uint8_t>(cut);
    other.low[axis] = static_cast<uint8_t>(cut + 1);
    // Both halves are refitted, so the next longest-side choice sees only occupied bins.
    Fit(box, histogram);
    Fit(other, histogram);
    return true;
}

// Each bin counts as its Expand5 colour, weighted by its pixels, with the sums divided with
// rounding.
Rgba MeanColour(const ColourBox& box, const std::vector<uint32_t>& histogram) {
    uint64_t sum[3] = {0, 0, 0}, count = 0;
    for (int r = box.low[0]; r <= box.high[0]; ++r)
        for (int g = box.low[1]; g <= box.high[1]; ++g)
            for (int b = box.low[2]; b <= box.high[2]; ++b) {
                const uint64_t n = histogram[BinAt(r, g, b)];
                sum[0] += n * Expand5(r);
                sum[1] += n * Expand5(g);
                sum[2] += n * Expand5(b);
                count += n;
            }
    // An empty box gives white.
    if (count == 0)
        return kWhite;
    return {uint8_t((sum[0] + count / 2) / count), uint8_t((sum[1] + count / 2) / count),
            uint8_t((sum[2] + count / 2) / count), 255};
}

// Starts from the whole cube fitted to the pixels and adds one box per round. It stops at the
// requested number of colours, or sooner when no box can be split, so few occupied bins give a
// short palette.
std::vector<Rgba> MedianCut(const std::vector<uint32_t>& histogram, uint32_t colours) {
    std::vector<ColourBox> boxes(1);
    boxes[0].high = {31, 31, 31};
    Fit(boxes[0], histogram);
    while (boxes.size() < colours) {
        // Split the most populous box that can be split.
        std::vector<size_t> order(boxes.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return boxes[a].count > boxes[b].count; });
        bool split = false;
        for (size_t i : order) {
            ColourBox other;
            if (Split(boxes[i], other, histogram)) {
                boxes.push_back(other);
                split = true;
                break;
            }
        }
        if (!split)
            break;
    }
    std::vector<Rgba> palette;
    for (const ColourBox& box : boxes)
        palette.push_back(MeanColour(box, histogram));
    return palette;
}

// Weighted squared distance, with green counting 4, red 2 and blue 1. The largest value is 7·255²
// = 455175, which fits in 32 bits. On a tie the lower index wins.
uint8_t Nearest(const std::vector<Rgba>& palette, Rgba c) {
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
        const uint32_t distance = uint32_t(2 * dr * dr + 4 * dg * dg + db * db);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace

Result<IndexedImage> Quantize(const Image& image, uint32_t maxColors, bool keepTransparency) {
    // Any request is pulled into 2 to 256.
    maxColors = std::clamp(maxColors, 2u, 256u);
    IndexedImage out;
    out.width = image.Width();
    out.height = image.Height();
    try {
        out.indices.resize(size_t{out.width} * out.height);
        // When transparency is kept, one entry is held back for it, so the transparent index is at
        // most 255.
        const uint32_t slots = keepTransparency ? maxColors - 1 : maxColors;
        auto transparent = [&](const uint8_t* p) { return keepTransparency && p[3] < 128; };
        bool anyTransparent = false;

        // The image's own colours, while there are few enough.
        std::unordered_map<uint32_t, uint8_t> exact;
        exact.reserve(slots * 2);
        bool fits = true;
        for (uint32_t y = 0; y < out.height && fits; ++y) {
            const uint8_t* p = image.Row(y);
            for (uint32_t x = 0; x < out.width; ++x, p += 4) {
                if (transparent(p)) {
                    anyTransparent = true;
                    continue;
                }
                const Rgba c = OpaquePixel(p);
                // The new colour's index is the palette size before the push. When the palette is
                // already full, the entry is still added, but fits becomes false and the map is
                // not used again.
                auto [at, added] = exact.try_emplace(Key(c), static_cast<uint8_t>(out.palette.size()));
                if (!added)
                    continue;
                if (out.palette.size() == slots) {
                    fits = false;
                    break;
                }
                out.palette.push_back(c);
            }
        }

        std::vector<uint8_t> binIndex;
        if (!fits) {
            // The scan above stopped early: transparent pixels may still lie ahead.
            std::vector<uint32_t> histogram(kBins, 0);
            for (uint32_t y = 0; y < out.height; ++y) {
                const uint8_t* p = image.Row(y);
                for (uint32_t x = 0; x < out.width; ++x, p += 4) {
                    if (transparent(p))
                        anyTransparent = true;
                    else
                        ++histogram[Bin(OpaquePixel(p))];
                }
            }
            out.palette = MedianCut(histogram, slots);
            binIndex.assign(kBins, 0);
            // Only occupied bins are mapped; every opaque pixel's bin was counted above, so the
            // index pass never reads an unmapped bin.
            for (uint32_t bin = 0; bin < kBins; ++bin)
                if (histogram[bin] != 0)
                    binIndex[bin] =
                        Nearest(out.palette, {Expand5(bin >> 10), Expand5(bin >> 5 & 31), Expand5(bin & 31)});
        }
        // An image that is empty or wholly transparent still gets one opaque entry.
        if (out.palette.empty())
            out.palette.push_back(kWhite);
        if (anyTransparent) {
            // The transparent entry goes after the colours. The colours number at most the slots,
            // so the index stays within uint8_t.
            out.transparentIndex = static_cast<int>(out.palette.size());
            out.palette.push_back(kWhite);
        }

        uint8_t* index = out.indices.data();
        for (uint32_t y = 0; y < out.height; ++y) {
            const uint8_t* p = image.Row(y);
            for (uint32_t x = 0; x < out.width; ++x, p += 4) {
                if (transparent(p)) {
                    *index++ = static_cast<uint8_t>(out.transparentIndex);
                    continue;
                }
                const Rgba c = OpaquePixel(p);
                *index++ = fits ? exact.find(Key(c))->second : binIndex[Bin(c)];
            }
        }
    } catch (const std::bad_alloc&) {
        // Any allocation failure, in the index buffer, the map or the histogram, is reported as
        // kMemoryFull.
        return Status(err::kMemoryFull);
    }
    return out;
}

} // namespace vell::images
