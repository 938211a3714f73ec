/*
 * Resamples a rectangle of a row-streamed image in two passes. Each source row is filtered along x
 * into premultiplied floats, then each output row sums the filtered rows it needs along y.
 * Contributions precomputes, for each output pixel of one axis, a run of clamped source indices
 * with normalized weights. Source rows are read strictly in order, in batches filtered on several
 * threads and kept in a ring indexed by row number modulo its size. Output pixels are
 * unpremultiplied, blended with white where they hang over the region's edge, and rounded to
 * bytes.
 */
#include "media/images/resample.h"

#include "media/images/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace vell::images {
namespace {

constexpr uint32_t kBatchRows = 64; // source rows filtered across the cores at a time

// sin(πx)/(πx) is 0/0 at zero, where its limit is 1.
double Sinc(double x) {
    if (x == 0)
        return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Nonzero only below 3, which is why the shrinking support is 3 times the stretch.
double Lanczos3(double x) {
    x = std::abs(x);
    return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}

// Mitchell-Netravali with B = C = 1/3.
double Mitchell(double x) {
    constexpr double b = 1.0 / 3, c = 1.0 / 3;
    x = std::abs(x);
    if (x < 1)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6;
    return 0;
}

// The source pixels and weights of each output pixel of one axis, indices clamped into [low, high).
struct Contributions {
    // first is the lowest source index an output pixel reads, count is how many consecutive pixels
    // from there it reads, and coverage is the fraction of the pixel lying over the region.
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<float> weights; // `span` per output pixel
    std::vector<float> coverage;
    int32_t span = 0;

    Contributions(uint32_t size, AxisMap map, int32_t low, int32_t high) {
        const double stretch = std::max(1.0, std::abs(map.step)); // the filter widens as the axis shrinks
        const bool shrinking = std::abs(map.step) > 1.0;
        // Matches each kernel's reach, Lanczos3 below 3 and Mitchell below 2, widened by the
        // stretch; for step 2 this gives support 6.
        const double support = (shrinking ? 3.0 : 2.0) * stretch;
        // Room for every distinct pixel a window can touch after floor and ceil. For step 2 this
        // is 6·2+3 = 15, capped at the region's size because clamped taps fold onto edge pixels.
        span = std::min<int32_t>(high - low, int32_t(std::ceil(support)) * 2 + 3);
        first.resize(size);
        count.resize(size);
        weights.assign(size_t{size} * span, 0.0f);
        coverage.resize(size);
        std::vector<double> w(static_cast<size_t>(span));
        for (uint32_t i = 0; i < size; ++i) {
            const double centre = map.offset + (i + 0.5) * map.step;
            // How much of the output pixel lies over the region.
            const double half = std::abs(map.step) / 2;
            // For example, with step 2, centre 0.5 and low 0, covered is min(1.5, high) −
            // max(−0.5, 0) = 1.5, so coverage is 1.5/2 = 0.75.
            const double covered =
                std::min(centre + half, double(high)) - std::max(centre - half, double(low));
            coverage[i] = float(std::clamp(covered / (2 * half), 0.0, 1.0));
            const int32_t from = std::clamp(int32_t(std::floor(centre - support)), low, high - 1);
            const int32_t to = std::clamp(int32_t(std::ceil(centre + support)), low, high - 1);
            // Taps beyond the region fall on its edge pixels.
            std::fill(w.begin(), w.end(), 0.0);
            // from is already clamped into the region, so lo is the first pixel any tap can land
            // on, and every clamped tap index is at least lo.
            int32_t lo = std::min(to, std::max(from, low)), hi = lo;
            double sum = 0;
            for (int32_t k = int32_t(std::floor(centre - support)); k <= int32_t(std::ceil(centre + support));
                 ++k) {
                // The distance from source pixel centre k+0.5 to the output centre, divided by the
                // stretch so the kernel widens when the axis shrinks.
                const double d = (k + 0.5 - centre) / stretch;
                const double value = shrinking ? Lanczos3(d) : Mitchell(d);
                if (value == 0)
                    continue;
                const int32_t at = std::clamp(k, low, high - 1);
                // Taps that would fall past the span's slots are dropped.
                if (at - lo >= span)
                    continue;
                w[size_t(at - lo)] += value;
                hi = std::max(hi, at);
                sum += value;
            }
            first[i] = lo;
            count[i] = hi - lo + 1;
            // Weights are divided by their sum so a flat region stays flat; if every tap came out
            // zero, the whole weight goes to the first pixel.
            for (int32_t k = 0; k < count[i]; ++k)
                weights[size_t{i} * span + k] = float(sum != 0 ? w[size_t(k)] / sum : (k == 0 ? 1.0 : 0.0));
        }
    }
};

// Filters one source row along x into outWidth premultiplied float pixels.
void FilterRow(const uint8_t* in, bool alpha, const Contributions& cx, float* out) {
    const size_t n = cx.first.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = in + 4 * size_t(cx.first[i]);
        const float* w = &cx.weights[i * cx.span];
        float r = 0, g = 0, b = 0, a = 0;
        if (alpha) {
            for (int32_t k = 0; k < cx.count[i]; ++k, p += 4) {
                // Colours are weighted by w·alpha, then divided by 255, so r, g and b hold colour
                // × alpha / 255 while a holds the weighted alpha from 0 to 255.
                const float wa = w[k] * p[3];
                r += wa * p[0], g += wa * p[1], b += wa * p[2], a += w[k] * p[3];
            }
            r /= 255, g /= 255, b /= 255;
        } else {
            for (int32_t k = 0; k < cx.count[i]; ++k, p += 4)
                r += w[k] * p[0], g += w[k] * p[1], b += w[k] * p[2];
            // Opaque sources skip the alpha weighting and still report full alpha, so the output
            // code can treat both cases alike.
            a = 255;
        }
        out[4 * i] = r, out[4 * i + 1] = g, out[4 * i + 2] = b, out[4 * i + 3] = a;
    }
}

// Adds 0.5 to round, and clamps because Lanczos' negative lobes can push values below 0 or above
// 255.
inline uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Swaps rows in pairs from the outside in through a one-row buffer; the middle row of an odd
// height stays put.
void FlipRows(Image& image) {
    std::vector<uint8_t> swap(image.RowBytes());
    for (uint32_t top = 0, bottom = image.Height() - 1; top < bottom; ++top, --bottom) {
        std::memcpy(swap.data(), image.Row(top), swap.size());
        std::memcpy(image.Row(top), image.Row(bottom), swap.size());
        std::memcpy(image.Row(bottom), swap.data(), swap.size());
    }
}

} // namespace

Result<Image> Resample(RowSource& image, const PixelRect& region, uint32_t outWidth, uint32_t outHeight,
                       AxisMap x, AxisMap y) {
    // Rows are read top first: a mirrored vertical axis is resampled upright, then flipped.
    if (y.step < 0) {
        // Output pixel i of the upright map has centre offset + H·step + (i+0.5)(−step), which is
        // the original centre of pixel H−1−i. For example, with H 2, step −1 and offset 10, the
        // centres are 9.5 and 8.5; upright they are 8.5 and 9.5, which the flip restores.
        Result<Image> upright =
            Resample(image, region, outWidth, outHeight, x, {-y.step, y.offset + outHeight * y.step});
        if (upright)
            FlipRows(*upright);
        return upright;
    }
    // Reached with a nonnegative y step, including through the recursive call from the mirror
    // branch.
    VELL_RETURN_IF_ERROR(CheckImageSize(outWidth, outHeight));
    if (region.Width() <= 0 || region.Height() <= 0 || region.left < 0 || region.top < 0 ||
        uint32_t(region.right) > image.Width() || uint32_t(region.bottom) > image.Height())
        return Status(err::kParamError, "The region lies outside the image.");
    const bool alpha = image.HasAlpha();
    Result<Image> out = Image::Create(outWidth, outHeight, alpha);
    if (!out)
        return out;
    // Building the contributions, the ring and the batch can throw bad_alloc, which becomes
    // kMemoryFull.
    try {
        const Contributions cx(outWidth, x, region.left, region.right);
        const Contributions cy(outHeight, y, region.top, region.bottom);
        const size_t rowFloats = size_t{outWidth} * 4;
        // The ring holds the filtered rows the vertical filter needs, plus a batch being filled.
        const uint32_t ringRows = uint32_t(cy.span) + kBatchRows;
        std::vector<float> ring(rowFloats * ringRows);
        std::vector<uint8_t> batch(size_t{image.Width()} * 4 * kBatchRows);
        std::vector<float> acc(rowFloats);
        int32_t nextSource = 0;            // rows of the image read so far
        int32_t filteredUpTo = region.top; // rows of the region filtered so far
        for (uint32_t oy = 0; oy < outHeight; ++oy) {
            // One past the last source row this output row reads.
            const int32_t needed = cy.first[oy] + cy.count[oy];
            while (filteredUpTo < needed) {
                // Read a batch of region rows (skipping those above it) and filter them across the cores.
                const int32_t begin = filteredUpTo;
                const int32_t end = std::min<int32_t>(region.bottom, begin + int32_t(kBatchRows));
                // The source starts at the image's top, so rows above the region are read into the
                // batch's first slot and discarded.
                for (; nextSource < begin; ++nextSource)
                    VELL_RETURN_IF_ERROR(image.ReadRow(batch.data()));
                for (int32_t r = begin; r < end; ++r, ++nextSource)
                    VELL_RETURN_IF_ERROR(image.ReadRow(batch.data() + size_t(r - begin) * image.Width() * 4));
                // Each band writes distinct ring slots, and each band is at least 8 rows long.
                ParallelRows(uint32_t(end - begin), 8, [&](uint32_t from, uint32_t to) {
                    for (uint32_t k = from; k < to; ++k)
                        FilterRow(batch.data() + size_t{k} * image.Width() * 4, alpha, cx,
                                  ring.data() + size_t((begin + int32_t(k)) % int32_t(ringRows)) * rowFloats);
                });
                filteredUpTo = end;
            }
            std::fill(acc.begin(), acc.end(), 0.0f);
            const float* w = &cy.weights[size_t{oy} * cy.span];
            for (int32_t k = 0; k < cy.count[oy]; ++k) {
                // Vertical pass: a weighted sum of the filtered rows, found in the ring by row
                // number modulo its size.
                const float* row = ring.data() + size_t((cy.first[oy] + k) % int32_t(ringRows)) * rowFloats;
                const float wk = w[k];
                for (size_t i = 0; i < rowFloats; ++i)
                    acc[i] += wk * row[i];
            }
            uint8_t* o = out->Row(oy);
            for (uint32_t ox = 0; ox < outWidth; ++ox, o += 4) {
                const float* p = &acc[4 * size_t{ox}];
                // The product of both axes' coverage; for example, 0.75 along x and 1 along y
                // gives 0.75.
                const float cover = cx.coverage[ox] * cy.coverage[oy];
                float a = alpha ? p[3] : 255.0f;
                float r = p[0], g = p[1], b = p[2];
                if (alpha) { // back from premultiplied
                    // Undoes the premultiply. For example, alpha 128 with colour 200 filtered to r
                    // ≈ 100.4, and 100.4·255/128 gives 200 again; alpha below 0.5 gives colour 0.
                    const float scale = a > 0.5f ? 255.0f / a : 0.0f;
                    r *= scale, g *= scale, b *= scale;
                }
                // Colour and alpha are both pulled toward 255. For example, cover 0.75 turns red 0
                // into 63.75, which rounds to 64.
                if (cover < 1.0f) { // partly outside: white behind it
                    const float keep = cover;
                    r = r * keep + 255 * (1 - keep), g = g * keep + 255 * (1 - keep),
                    b = b * keep + 255 * (1 - keep);
                    a = a * keep + 255 * (1 - keep);
                }
                o[0] = ToByte(r), o[1] = ToByte(g), o[2] = ToByte(b), o[3] = ToByte(a);
            }
        }
    } catch (const std::bad_alloc&) {
        return Status(err::kMemoryFull);
    }
    return out;
}

} // namespace vell::images
