#include "media/images/image_transform.h"

#include "base/large_buffer.h"
#include "media/images/parallel.h"
#include "media/images/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace vell::images {
namespace {

constexpr double kFixedOne = 65536.0;      // 16.16
constexpr double kFractOne = 1073741824.0; // 2.30

double ColumnOne(int column) {
    return column == 2 ? kFractOne : kFixedOne;
}

int32_t SaturatedTrunc(double value) {
    if (std::isnan(value))
        return 0;
    value = std::trunc(value);
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A number as 16.16, rounded to the nearest.
double RoundToFixed(double value) {
    return std::round(value * kFixedOne) / kFixedOne;
}

Status NoMapping(const char* why) {
    return Status(err::kParamError, why);
}

} // namespace

FixedMatrix IdentityFixedMatrix() {
    return FixedMatrix{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}}};
}

Matrix ToDouble(const FixedMatrix& fixed) {
    Matrix out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = fixed.m[i][j] / ColumnOne(j);
    return out;
}

FixedMatrix ToFixed(const Matrix& matrix) {
    FixedMatrix out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = SaturatedTrunc(matrix.m[i][j] * ColumnOne(j));
    return out;
}

Matrix Concat(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return out;
}

std::optional<Matrix> Inverse(const Matrix& matrix) {
    const auto& m = matrix.m;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1], c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2],
                 c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return std::nullopt;
    Matrix out{};
    out.m[0][0] = c00 / det;
    out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out.m[1][0] = c01 / det;
    out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out.m[2][0] = c02 / det;
    out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return out;
}

namespace {

// The map of the unit square's corners (0,0), (1,0), (1,1), (0,1) onto the quadrilateral's.
std::optional<Matrix> SquareToQuad(const std::array<Point, 4>& q) {
    const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dx3 = q[0].x - q[1].x + q[2].x - q[3].x;
    const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y, dy3 = q[0].y - q[1].y + q[2].y - q[3].y;
    double g = 0, h = 0;
    if (dx3 != 0 || dy3 != 0) {
        const double det = dx1 * dy2 - dx2 * dy1;
        if (std::abs(det) < 1e-12)
            return std::nullopt;
        g = (dx3 * dy2 - dx2 * dy3) / det;
        h = (dx1 * dy3 - dx3 * dy1) / det;
    }
    const Matrix m{{{q[1].x - q[0].x + g * q[1].x, q[1].y - q[0].y + g * q[1].y, g},
                    {q[3].x - q[0].x + h * q[3].x, q[3].y - q[0].y + h * q[3].y, h},
                    {q[0].x, q[0].y, 1}}};
    if (!Inverse(m))
        return std::nullopt;
    return m;
}

} // namespace

std::optional<Matrix> QuadToQuad(const std::array<Point, 4>& from, const std::array<Point, 4>& to) {
    const std::optional<Matrix> a = SquareToQuad(from), b = SquareToQuad(to);
    if (!a || !b)
        return std::nullopt;
    const std::optional<Matrix> back = Inverse(*a);
    if (!back)
        return std::nullopt;
    Matrix m = Concat(*back, *b);
    if (std::abs(m.m[2][2]) < 1e-12)
        return std::nullopt;
    const double w = m.m[2][2];
    for (auto& row : m.m)
        for (double& v : row)
            v /= w;
    return m;
}

Result<TransformPlan> PlanTransform(TransformState& state, uint32_t width, uint32_t height) {
    TransformState next = state;
    PixelRect source{0, 0, int32_t(height), int32_t(width)};
    if (next.crop) {
        source.top = std::clamp(next.crop->top, 0, int32_t(height));
        source.left = std::clamp(next.crop->left, 0, int32_t(width));
        source.bottom = std::clamp(next.crop->bottom, source.top, int32_t(height));
        source.right = std::clamp(next.crop->right, source.left, int32_t(width));
        if (source.Width() <= 0 || source.Height() <= 0)
            return NoMapping("The crop rectangle holds no pixel of the image.");
    }
    if (next.quad) {
        const double w = RoundToFixed(width), h = RoundToFixed(height);
        const std::array<Point, 4> from{{{0, 0}, {w, 0}, {w, h}, {0, h}}};
        std::array<Point, 4> to{};
        for (size_t i = 0; i < 4; ++i)
            to[i] = {RoundToFixed(next.quad->corners[i].x * next.quad->sourceScale / 100),
                     RoundToFixed(next.quad->corners[i].y * next.quad->sourceScale / 100)};
        const std::optional<Matrix> mapping = QuadToQuad(from, to);
        if (!mapping)
            return NoMapping("The four corners have no mapping.");
        next.matrix = ToFixed(Concat(ToDouble(next.matrix), *mapping));
        next.quad.reset();
    }
    if (next.resize) {
        const int32_t w = source.Width(), h = source.Height();
        const float yScale = h != 0 ? float(next.resize->height) / float(h) : 0.0f;
        const float xScale = w != 0 ? float(next.resize->width) / float(w) : 0.0f;
        float sx = xScale, sy = yScale;
        if (next.resize->height == 0)
            sy = xScale;
        else if (next.resize->width == 0)
            sx = yScale;
        const int32_t fx = SaturatedTrunc(double(sx) * kFixedOne),
                      fy = SaturatedTrunc(double(sy) * kFixedOne);
        if (fx == 0 || fy == 0)
            return NoMapping("The resize would scale the image to nothing.");
        const Matrix scale{{{fx / kFixedOne, 0, 0}, {0, fy / kFixedOne, 0}, {0, 0, 1}}};
        next.matrix = ToFixed(Concat(ToDouble(next.matrix), scale));
    }
    if (!Inverse(ToDouble(next.matrix)))
        return NoMapping("The transform maps the image to nothing.");
    state = next;
    return TransformPlan{source, next.matrix};
}

namespace {

struct Box {
    double minX, minY, maxX, maxY;
};

// The bounding box of the transformed rectangle; none when a corner goes to infinity or beyond.
std::optional<Box> TransformedBounds(const Matrix& m, const PixelRect& r) {
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    const Point corners[4] = {{double(r.left), double(r.top)},
                              {double(r.right), double(r.top)},
                              {double(r.right), double(r.bottom)},
                              {double(r.left), double(r.bottom)}};
    for (const Point& p : corners) {
        const double w = p.x * m.m[0][2] + p.y * m.m[1][2] + m.m[2][2];
        if (!(w > 1e-9))
            return std::nullopt;
        const double x = (p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[2][0]) / w;
        const double y = (p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[2][1]) / w;
        if (!std::isfinite(x) || !std::isfinite(y))
            return std::nullopt;
        box = {std::min(box.minX, x), std::min(box.minY, y), std::max(box.maxX, x), std::max(box.maxY, y)};
    }
    return box;
}

// Copies the rectangle of the image's rows, mirrored along the axes asked.
Result<Image> CopyRegion(RowSource& rows, const PixelRect& region, bool mirrorX, bool mirrorY) {
    Result<Image> out = Image::Create(uint32_t(region.Width()), uint32_t(region.Height()), rows.HasAlpha());
    if (!out)
        return out;
    std::vector<uint8_t> row(size_t{rows.Width()} * 4);
    for (int32_t y = 0; y < region.bottom; ++y) {
        VELL_RETURN_IF_ERROR(rows.ReadRow(row.data()));
        if (y < region.top)
            continue;
        const uint32_t at = uint32_t(mirrorY ? region.bottom - 1 - y : y - region.top);
        const uint8_t* from = row.data() + 4 * size_t(region.left);
        if (!mirrorX) {
            std::memcpy(out->Row(at), from, out->RowBytes());
            continue;
        }
        uint8_t* to = out->Row(at) + out->RowBytes();
        for (int32_t x = 0; x < region.Width(); ++x, from += 4)
            std::memcpy(to -= 4, from, 4);
    }
    return out;
}

// Copies the rectangle of the image's rows with its axes swapped (a quarter turn, mirrored as asked):
// source row y becomes output column y - top (bottom - 1 - y when the columns are mirrored) and source
// column x output row x - left (right - 1 - x when the rows are mirrored). The rows are read a band at
// a time, so that each output row takes a run of the band's pixels at once and the source is never held
// whole.
Result<Image> CopyTransposed(RowSource& rows, const PixelRect& region, bool mirrorColumns, bool mirrorRows) {
    Result<Image> out = Image::Create(uint32_t(region.Height()), uint32_t(region.Width()), rows.HasAlpha());
    if (!out)
        return out;
    // 256 rows: each output row takes 1 KiB at once, while the band's cache lines one output row reads
    // (one per band row) stay in the first-level cache for the next output rows.
    constexpr int32_t kBandRows = 256;
    const size_t rowBytes = size_t{rows.Width()} * 4;
    // Not cleared: only rows read into it are read from it.
    std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[rowBytes * kBandRows]);
    if (!band)
        return Status(err::kMemoryFull);
    for (int32_t y = 0; y < region.top; ++y)
        VELL_RETURN_IF_ERROR(rows.ReadRow(band.get()));
    for (int32_t first = region.top; first < region.bottom; first += kBandRows) {
        const int32_t count = std::min(kBandRows, region.bottom - first);
        for (int32_t i = 0; i < count; ++i)
            VELL_RETURN_IF_ERROR(rows.ReadRow(band.get() + size_t(i) * rowBytes));
        // The band's rows are output columns `column` on, one after another (backwards when mirrored).
        const int32_t column = mirrorColumns ? region.bottom - 1 - first : first - region.top;
        const int32_t step = mirrorColumns ? -1 : 1;
        ParallelRows(out->Height(), 256, [&](uint32_t from, uint32_t to) {
            for (uint32_t oy = from; oy < to; ++oy) {
                const int32_t x = mirrorRows ? region.right - 1 - int32_t(oy) : region.left + int32_t(oy);
                const uint8_t* in = band.get() + 4 * size_t(x);
                uint8_t* o = out->Row(oy) + 4 * size_t(column);
                for (int32_t i = 0; i < count; ++i, in += rowBytes, o += 4 * step)
                    std::memcpy(o, in, 4);
            }
        });
    }
    // The band's pages go back to the system rather than staying with the heap, where they would be held
    // beside the turned image's next steps (its picture, its conversion) in every later call.
    DiscardPages(band.get(), rowBytes * kBandRows);
    return out;
}

// How far each source axis shrinks at the rectangle's centre (1 where it does not).
std::pair<double, double> Shrink(const Matrix& m, const PixelRect& r) {
    auto at = [&](double x, double y) {
        const double w = x * m.m[0][2] + y * m.m[1][2] + m.m[2][2];
        return Point{(x * m.m[0][0] + y * m.m[1][0] + m.m[2][0]) / w,
                     (x * m.m[0][1] + y * m.m[1][1] + m.m[2][1]) / w};
    };
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const Point c = at(cx, cy), dx = at(cx + 1, cy), dy = at(cx, cy + 1);
    return {std::min(1.0, std::hypot(dx.x - c.x, dx.y - c.y)),
            std::min(1.0, std::hypot(dy.x - c.x, dy.y - c.y))};
}

// Draws rows [from, to) of the region of the image through the inverse matrix: bilinear samples, white
// outside the region (an edge pixel blended with white by how far it lies over the region). kAffine: the
// matrix's last column is (0, 0, 1), so that every point's w is exactly 1 and is neither computed nor
// divided by (the points come out the same).
template <bool kAffine>
void WarpRows(const Image& image, const PixelRect& region, const Matrix& inverse, double originX,
              double originY, Image& out, uint32_t from, uint32_t to) {
    const bool alpha = image.HasAlpha();
    const auto& n = inverse.m;
    for (uint32_t y = from; y < to; ++y) {
        uint8_t* o = out.Row(y);
        const double py = originY + y + 0.5;
        const double uy = py * n[1][0], vy = py * n[1][1];
        for (uint32_t x = 0; x < out.Width(); ++x, o += 4) {
            const double px = originX + x + 0.5;
            double w = 1, u, v;
            if constexpr (kAffine) {
                u = px * n[0][0] + uy + n[2][0];
                v = px * n[0][1] + vy + n[2][1];
            } else {
                w = px * n[0][2] + py * n[1][2] + n[2][2];
                u = (px * n[0][0] + uy + n[2][0]) / w;
                v = (px * n[0][1] + vy + n[2][1]) / w;
            }
            const double cover =
                w > 0 ? std::clamp(std::min(u - region.left, region.right - u) + 0.5, 0.0, 1.0) *
                            std::clamp(std::min(v - region.top, region.bottom - v) + 0.5, 0.0, 1.0)
                      : 0.0;
            if (!(cover > 0)) {
                o[0] = o[1] = o[2] = o[3] = 255;
                continue;
            }
            const double sx = std::clamp(u - 0.5, double(region.left), double(region.right - 1));
            const double sy = std::clamp(v - 0.5, double(region.top), double(region.bottom - 1));
            const int32_t x0 = int32_t(sx), y0 = int32_t(sy);
            const int32_t x1 = std::min(x0 + 1, region.right - 1), y1 = std::min(y0 + 1, region.bottom - 1);
            const float fx = float(sx - x0), fy = float(sy - y0);
            const uint8_t* p00 = image.Row(uint32_t(y0)) + 4 * size_t(x0);
            const uint8_t* p01 = image.Row(uint32_t(y0)) + 4 * size_t(x1);
            const uint8_t* p10 = image.Row(uint32_t(y1)) + 4 * size_t(x0);
            const uint8_t* p11 = image.Row(uint32_t(y1)) + 4 * size_t(x1);
            const float w00 = (1 - fx) * (1 - fy), w01 = fx * (1 - fy), w10 = (1 - fx) * fy, w11 = fx * fy;
            const float a = w00 * p00[3] + w01 * p01[3] + w10 * p10[3] + w11 * p11[3];
            const float k = float(cover);
            for (int c = 0; c < 3; ++c) {
                float value = alpha ? (w00 * p00[c] * p00[3] + w01 * p01[c] * p01[3] + w10 * p10[c] * p10[3] +
                                       w11 * p11[c] * p11[3]) /
                                          std::max(a, 1e-3f)
                                    : w00 * p00[c] + w01 * p01[c] + w10 * p10[c] + w11 * p11[c];
                value = value * k + 255 * (1 - k);
                o[c] = static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
            }
            const float alphaOut = (alpha ? a : 255.0f) * k + 255 * (1 - k);
            o[3] = static_cast<uint8_t>(std::clamp(alphaOut + 0.5f, 0.0f, 255.0f));
        }
    }
}

// Draws the region of the image through the inverse matrix, rows on several threads.
void Warp(const Image& image, const PixelRect& region, const Matrix& inverse, double originX, double originY,
          Image& out) {
    const auto& n = inverse.m;
    const bool affine = n[0][2] == 0 && n[1][2] == 0 && n[2][2] == 1;
    ParallelRows(out.Height(), 16, [&](uint32_t from, uint32_t to) {
        if (affine)
            WarpRows<true>(image, region, inverse, originX, originY, out, from, to);
        else
            WarpRows<false>(image, region, inverse, originX, originY, out, from, to);
    });
}

} // namespace

namespace {

// How the plan's pixels are drawn: quarter turns copied across, straight copies (mirrors, whole-pixel
// moves), scales along the axes resampled, the rest warped.
enum class Drawing { kTranspose, kCopy, kResample, kWarp };

struct Layout {
    Matrix m;
    double originX = 0, originY = 0; // the output's left-top in the transformed plane
    uint32_t width = 0, height = 0;  // the output's size
    Drawing drawing = Drawing::kWarp;
    bool mirrorX = false, mirrorY = false; // of a copy, or of a quarter turn's columns and rows
};

Result<Layout> LayOut(uint32_t sourceWidth, uint32_t sourceHeight, const TransformPlan& plan) {
    const PixelRect& region = plan.source;
    if (region.Width() <= 0 || region.Height() <= 0 || region.left < 0 || region.top < 0 ||
        uint32_t(region.right) > sourceWidth || uint32_t(region.bottom) > sourceHeight)
        return NoMapping("The source rectangle lies outside the image.");
    Layout out;
    out.m = ToDouble(plan.matrix);
    const Matrix& m = out.m;
    const std::optional<Box> box = TransformedBounds(m, region);
    if (!box || !Inverse(m))
        return NoMapping("The transform maps the image to nothing.");
    out.originX = std::floor(box->minX + 1e-9);
    out.originY = std::floor(box->minY + 1e-9);
    const double outW = std::ceil(box->maxX - 1e-9) - out.originX,
                 outH = std::ceil(box->maxY - 1e-9) - out.originY;
    if (!(outW >= 1 && outH >= 1))
        return NoMapping("The transform maps the image to nothing.");
    VELL_RETURN_IF_ERROR(CheckImageSize(uint64_t(std::min(outW, 1e9)), uint64_t(std::min(outH, 1e9))));
    out.width = uint32_t(outW);
    out.height = uint32_t(outH);

    const bool affine = m.m[0][2] == 0 && m.m[1][2] == 0 && m.m[2][2] == 1;
    const bool wholePixelMove = m.m[2][0] == std::floor(m.m[2][0]) && m.m[2][1] == std::floor(m.m[2][1]);
    // Quarter turns and mirrors moved by whole pixels take each pixel onto a pixel: copied, not sampled.
    if (affine && wholePixelMove && m.m[0][0] == 0 && m.m[1][1] == 0 && std::abs(m.m[0][1]) == 1 &&
        std::abs(m.m[1][0]) == 1) {
        out.drawing = Drawing::kTranspose;
        out.mirrorX = m.m[1][0] < 0;
        out.mirrorY = m.m[0][1] < 0;
    } else if (affine && m.m[0][1] == 0 && m.m[1][0] == 0) {
        const bool copy = std::abs(m.m[0][0]) == 1 && std::abs(m.m[1][1]) == 1 && wholePixelMove;
        out.drawing = copy ? Drawing::kCopy : Drawing::kResample;
        out.mirrorX = m.m[0][0] < 0;
        out.mirrorY = m.m[1][1] < 0;
    }
    return out;
}

// The size of the image a warp samples: the region, or that of its filtered copy when the warp shrinks
// it by much more than half.
std::optional<std::pair<uint32_t, uint32_t>> ShrunkSize(const Matrix& m, const PixelRect& region) {
    const auto [fx, fy] = Shrink(m, region);
    if (!(fx < 0.75 || fy < 0.75))
        return std::nullopt;
    return std::pair{std::max<uint32_t>(1, uint32_t(std::lround(region.Width() * fx))),
                     std::max<uint32_t>(1, uint32_t(std::lround(region.Height() * fy)))};
}

// Streams the plan's rectangle of the source's rows, mirrored left to right as asked.
class RegionRows final : public RowSource {
public:
    RegionRows(std::unique_ptr<RowSource> rows, const PixelRect& region, bool mirrorX)
        : RowSource(uint32_t(region.Width()), uint32_t(region.Height()), rows->HasAlpha()),
          rows_(std::move(rows)), region_(region), mirrorX_(mirrorX), row_(size_t{rows_->Width()} * 4) {}

    Status ReadRow(uint8_t* row) override {
        if (next_ >= Height())
            return Status(err::kEndOfFile);
        for (; skipped_ < uint32_t(region_.top); ++skipped_)
            VELL_RETURN_IF_ERROR(Read());
        VELL_RETURN_IF_ERROR(Read());
        ++next_;
        const uint8_t* from = row_.data() + 4 * size_t(region_.left);
        if (!mirrorX_) {
            std::memcpy(row, from, size_t{Width()} * 4);
            return Status::Ok();
        }
        uint8_t* to = row + size_t{Width()} * 4;
        for (uint32_t x = 0; x < Width(); ++x, from += 4)
            std::memcpy(to -= 4, from, 4);
        return Status::Ok();
    }

private:
    Status Read() {
        Status status = rows_->ReadRow(row_.data());
        NoteWarning(rows_->Warning());
        return status;
    }

    std::unique_ptr<RowSource> rows_;
    PixelRect region_;
    bool mirrorX_;
    std::vector<uint8_t> row_;
    uint32_t skipped_ = 0, next_ = 0;
};

} // namespace

Result<uint64_t> HeldBytesOfTransform(const TransformPlan& plan, uint32_t width, uint32_t height) {
    Result<Layout> layout = LayOut(width, height, plan);
    if (!layout)
        return layout.status();
    const uint64_t drawn = ImageBytes(layout->width, layout->height);
    if (layout->drawing != Drawing::kWarp)
        return drawn;
    if (const auto shrunk = ShrunkSize(layout->m, plan.source))
        return drawn + ImageBytes(shrunk->first, shrunk->second);
    return drawn + ImageBytes(width, height);
}

std::unique_ptr<RowSource> StreamedTransform(std::unique_ptr<RowSource> rows, const TransformPlan& plan) {
    Result<Layout> layout = LayOut(rows->Width(), rows->Height(), plan);
    if (!layout || layout->drawing != Drawing::kCopy || layout->mirrorY)
        return nullptr;
    return std::make_unique<RegionRows>(std::move(rows), plan.source, layout->mirrorX);
}

Result<Image> RenderTransformed(RowSource& rows, const TransformPlan& plan) {
    Result<Layout> layout = LayOut(rows.Width(), rows.Height(), plan);
    if (!layout)
        return layout.status();
    const PixelRect& region = plan.source;
    const Matrix& m = layout->m;
    const double originX = layout->originX, originY = layout->originY;
    const uint32_t width = layout->width, height = layout->height;
    switch (layout->drawing) {
    case Drawing::kTranspose:
        return CopyTransposed(rows, region, layout->mirrorX, layout->mirrorY);
    case Drawing::kCopy:
        return CopyRegion(rows, region, layout->mirrorX, layout->mirrorY);
    case Drawing::kResample: {
        // Output pixel i of an axis is the point origin + i + 0.5, which came from (point - t) / s.
        const double sx = m.m[0][0], sy = m.m[1][1], tx = m.m[2][0], ty = m.m[2][1];
        return Resample(rows, region, width, height, {1 / sx, (originX - tx) / sx},
                        {1 / sy, (originY - ty) / sy});
    }
    case Drawing::kWarp:
        break;
    }

    // Shrinking by much more than half is filtered first, so the bilinear samples do not alias.
    Matrix drawn = m;
    PixelRect from = region;
    Image source;
    if (const auto shrunk = ShrunkSize(m, region)) {
        const auto [w, h] = *shrunk;
        const double kx = double(region.Width()) / w, ky = double(region.Height()) / h;
        Result<Image> small =
            Resample(rows, region, w, h, {kx, double(region.left)}, {ky, double(region.top)});
        if (!small)
            return small;
        source = std::move(*small);
        // A point of the small image is the region's left-top plus its coordinates scaled back.
        drawn = Concat(Matrix{{{kx, 0, 0}, {0, ky, 0}, {double(region.left), double(region.top), 1}}}, m);
        from = {0, 0, int32_t(h), int32_t(w)};
    } else {
        Result<Image> whole = ReadImage(rows);
        if (!whole)
            return whole;
        source = std::move(*whole);
    }
    const std::optional<Matrix> back = Inverse(drawn);
    if (!back)
        return NoMapping("The transform maps the image to nothing.");
    Result<Image> out = Image::Create(width, height, source.HasAlpha());
    if (!out)
        return out;
    Warp(source, from, *back, originX, originY, *out);
    return out;
}

} // namespace vell::images
