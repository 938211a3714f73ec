#include "media/images/effects.h"

#include "media/images/palette.h"
#include "media/images/parallel.h"
#include "media/images/settings_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace vell::images {
namespace {

constexpr int kWeightBits = 14; // kernel weights sum to 1 << 14

inline uint8_t Clamp255(double v) {
    return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

int GaussianRadius(double sigma) {
    return std::max(1, int(std::ceil(3 * sigma)));
}

// The Gaussian exp(-x² / 2σ²) sampled at whole pixels up to ceil(3σ), as fixed-point weights that sum to
// exactly 1 << kWeightBits.
std::vector<int32_t> GaussianKernel(double sigma) {
    const int radius = GaussianRadius(sigma);
    std::vector<double> g(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += g[size_t(i + radius)] = std::exp(-double(i) * i / (2 * sigma * sigma));
    std::vector<int32_t> kernel(g.size());
    int32_t total = 0;
    for (size_t i = 0; i < g.size(); ++i)
        total += kernel[i] = int32_t(std::lround(g[i] / sum * (1 << kWeightBits)));
    kernel[size_t(radius)] += (1 << kWeightBits) - total;
    return kernel;
}

// The filters below work on the image in place. Rows are written in blocks, in turn; before a block is
// written, every row it reads has been prepared (copied out, or turned into what the filter reads) into
// the band, a ring of rows that holds the prepared rows within `radius` of the block. Memory is the
// image and the band, not a second image.
constexpr uint32_t kBlockRows = 128;

template <class Cell>
class Band {
public:
    Status Allocate(uint32_t rows, size_t cellsPerRow) {
        rows_ = rows;
        cellsPerRow_ = cellsPerRow;
        cells_.reset(new (std::nothrow) Cell[size_t{rows} * cellsPerRow]);
        return cells_ ? Status::Ok() : Status(err::kMemoryFull);
    }
    Cell* Row(uint32_t k) { return cells_.get() + size_t{k % rows_} * cellsPerRow_; }

private:
    std::unique_ptr<Cell[]> cells_;
    uint32_t rows_ = 1;
    size_t cellsPerRow_ = 0;
};

// prepare(imageRow, bandRow) fills the band's row from the image's (still as it was); write(y, rowAt,
// imageRow) writes row y, where rowAt(k) is the band's row k with k held inside the image, for k within
// the radius of y.
template <class Cell, class Prepare, class Write>
Status FilterInPlace(Image& image, uint32_t radius, size_t cellsPerRow, Prepare prepare, Write write) {
    const uint32_t height = image.Height();
    Band<Cell> band;
    VELL_RETURN_IF_ERROR(band.Allocate(
        uint32_t(std::min<uint64_t>(height, uint64_t{kBlockRows} + 2 * uint64_t{radius})), cellsPerRow));
    auto rowAt = [&](int64_t k) -> const Cell* {
        return band.Row(uint32_t(std::clamp<int64_t>(k, 0, height - 1)));
    };
    uint32_t prepared = 0;
    for (uint32_t top = 0; top < height; top += kBlockRows) {
        const uint32_t end = std::min(height, top + kBlockRows);
        const uint32_t needed = uint32_t(std::min<uint64_t>(height, uint64_t{end} + radius));
        ParallelRows(needed - prepared, 16, [&](uint32_t from, uint32_t to) {
            for (uint32_t k = prepared + from; k < prepared + to; ++k)
                prepare(image.Row(k), band.Row(k));
        });
        prepared = needed;
        ParallelRows(end - top, 16, [&](uint32_t from, uint32_t to) {
            for (uint32_t y = top + from; y < top + to; ++y)
                write(y, rowAt, image.Row(y));
        });
    }
    return Status::Ok();
}

// The separable convolution of every channel with the kernel along x, then along y; edges repeat the
// border pixels. The band holds rows after the first pass, in 8.8 fixed point. With `weighted`, colours
// are multiplied by alpha before filtering and divided by the filtered alpha after it, so that the
// colours of transparent pixels stay out. finish(original, blurred, width) writes a row from the row as
// it was and its blurred form.
template <class Finish>
Status GaussianBlur(Image& image, double sigma, bool weighted, Finish finish) {
    const std::vector<int32_t> k = GaussianKernel(sigma);
    const int r = int(k.size() / 2);
    const int32_t w = int32_t(image.Width());
    auto prepare = [&](const uint8_t* row, uint16_t* o) {
        std::vector<uint8_t> padded(size_t(w + 2 * r) * 4);
        for (int32_t x = -r; x < w + r; ++x) {
            uint8_t* p = &padded[size_t(x + r) * 4];
            std::memcpy(p, row + 4 * size_t(std::clamp(x, 0, w - 1)), 4);
            if (weighted)
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t((p[c] * uint32_t{p[3]} + 127) / 255);
        }
        for (int32_t x = 0; x < w; ++x) {
            int32_t acc[4] = {0, 0, 0, 0};
            const uint8_t* p = &padded[size_t(x) * 4];
            for (size_t t = 0; t < k.size(); ++t, p += 4)
                for (int c = 0; c < 4; ++c)
                    acc[c] += k[t] * p[c];
            for (int c = 0; c < 4; ++c)
                o[4 * x + c] = uint16_t((acc[c] + 32) >> 6);
        }
    };
    auto write = [&](uint32_t y, const auto& rowAt, uint8_t* row) {
        std::vector<int32_t> acc(size_t(w) * 4, 0);
        std::vector<uint8_t> blurred(acc.size());
        for (int t = -r; t <= r; ++t) {
            const uint16_t* src = rowAt(int64_t{y} + t);
            const int32_t kt = k[size_t(t + r)];
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += kt * src[i];
        }
        for (size_t i = 0; i < acc.size(); ++i)
            blurred[i] = uint8_t(std::min(255, (acc[i] + (1 << 21)) >> 22));
        if (weighted)
            for (size_t i = 0; i < blurred.size(); i += 4) {
                const uint32_t a = blurred[i + 3];
                for (int c = 0; c < 3; ++c)
                    blurred[i + c] =
                        a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (blurred[i + c] * 255 + a / 2) / a));
            }
        finish(row, blurred.data(), uint32_t(w));
    };
    return FilterInPlace<uint16_t>(image, uint32_t(r), size_t(w) * 4, prepare, write);
}

// Blur: the Gaussian of standard deviation sigma (pixels), colours weighted by alpha.
Status Blur(Image& a, const Image&, const double* v) {
    return GaussianBlur(a, v[0], a.HasAlpha(), [](uint8_t* row, const uint8_t* blurred, uint32_t width) {
        std::memcpy(row, blurred, size_t{width} * 4);
    });
}

// Sharpen (unsharp mask): out = in + amount · (in − blur(in, sigma)); alpha unchanged.
Status Sharpen(Image& a, const Image&, const double* v) {
    const double amount = v[1];
    return GaussianBlur(a, v[0], a.HasAlpha(),
                        [amount](uint8_t* row, const uint8_t* blurred, uint32_t width) {
                            for (size_t i = 0; i < size_t{width} * 4; ++i)
                                if (i % 4 != 3)
                                    row[i] = Clamp255(row[i] + amount * (double(row[i]) - blurred[i]));
                        });
}

// Emboss: a grey relief of the luminance Y lit from the top left,
// out = 128 + amount · (Y(x+1,y) + Y(x,y+1) + Y(x+1,y+1) − Y(x−1,y) − Y(x,y−1) − Y(x−1,y−1)); alpha kept.
// The band holds the luminance of the rows as they were.
Status Emboss(Image& a, const Image&, const double* v) {
    const int32_t w = int32_t(a.Width());
    auto prepare = [w](const uint8_t* row, uint8_t* luma) {
        for (int32_t x = 0; x < w; ++x, row += 4)
            luma[x] = Luma(row[0], row[1], row[2]);
    };
    auto write = [w, v](uint32_t y, const auto& rowAt, uint8_t* o) {
        const uint8_t *above = rowAt(int64_t{y} - 1), *here = rowAt(y), *below = rowAt(int64_t{y} + 1);
        for (int32_t x = 0; x < w; ++x, o += 4) {
            const int32_t left = std::max(x - 1, 0), right = std::min(x + 1, w - 1);
            const double relief =
                double(here[right]) + below[x] + below[right] - here[left] - above[x] - above[left];
            o[0] = o[1] = o[2] = Clamp255(128 + v[0] * relief);
        }
    };
    return FilterInPlace<uint8_t>(a, 1, size_t(w), prepare, write);
}

// Edge detection: the Sobel gradient's length per channel, out = amount · √(Gx² + Gy²) with
// Gx = [−1 0 1; −2 0 2; −1 0 1] and Gy its transpose; alpha kept. The band holds the rows as they were.
Status Edges(Image& a, const Image&, const double* v) {
    const int32_t w = int32_t(a.Width());
    auto prepare = [w](const uint8_t* row, uint8_t* copy) { std::memcpy(copy, row, size_t(w) * 4); };
    auto write = [w, v](uint32_t y, const auto& rowAt, uint8_t* o) {
        const uint8_t* rows[3] = {rowAt(int64_t{y} - 1), rowAt(y), rowAt(int64_t{y} + 1)};
        for (int32_t x = 0; x < w; ++x, o += 4) {
            for (int c = 0; c < 3; ++c) {
                auto p = [&](int dx, int dy) {
                    return double(rows[dy + 1][4 * size_t(std::clamp(x + dx, 0, w - 1)) + c]);
                };
                const double gx = p(1, -1) + 2 * p(1, 0) + p(1, 1) - p(-1, -1) - 2 * p(-1, 0) - p(-1, 1);
                const double gy = p(-1, 1) + 2 * p(0, 1) + p(1, 1) - p(-1, -1) - 2 * p(0, -1) - p(1, -1);
                o[c] = Clamp255(v[0] * std::sqrt(gx * gx + gy * gy));
            }
        }
    };
    return FilterInPlace<uint8_t>(a, 1, size_t(w) * 4, prepare, write);
}

// Applies a table to the colour channels; alpha kept.
void MapColours(Image& a, const std::array<uint8_t, 256>& table) {
    ParallelRows(a.Height(), 64, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            uint8_t* p = a.Row(y);
            for (size_t i = 0; i < a.RowBytes(); ++i)
                if (i % 4 != 3)
                    p[i] = table[p[i]];
        }
    });
}

// Brightness and contrast: out = (in − 127.5) · (1 + contrast / 100) + 127.5 + brightness · 2.55, both
// in −100 to 100.
Status BrightnessContrast(Image& a, const Image&, const double* v) {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = Clamp255((i - 127.5) * (1 + v[1] / 100) + 127.5 + v[0] * 2.55);
    MapColours(a, table);
    return Status::Ok();
}

// Tint: the picture in shades of one colour, out = in + amount · (Y · colour / 255 − in) with Y the
// luminance; alpha kept.
Status Tint(Image& a, const Image&, const double* v) {
    const double colour[3] = {v[0], v[1], v[2]}, amount = v[3];
    ParallelRows(a.Height(), 64, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            uint8_t* p = a.Row(y);
            for (uint32_t x = 0; x < a.Width(); ++x, p += 4) {
                const double luma = Luma(p[0], p[1], p[2]);
                for (int c = 0; c < 3; ++c)
                    p[c] = Clamp255(p[c] + amount * (luma * colour[c] / 255 - p[c]));
            }
        }
    });
    return Status::Ok();
}

// Mixes b into a pixel by pixel with the weight the function gives (0: a, 1: b); b is white beyond its
// size.
template <class Weight>
void Composite(Image& a, const Image& b, Weight weight) {
    static constexpr uint8_t kWhitePixel[4] = {255, 255, 255, 255};
    ParallelRows(a.Height(), 64, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            uint8_t* p = a.Row(y);
            for (uint32_t x = 0; x < a.Width(); ++x, p += 4) {
                const uint8_t* q = x < b.Width() && y < b.Height() ? b.Row(y) + 4 * size_t{x} : kWhitePixel;
                const double w = weight(p);
                for (int c = 0; c < 4; ++c)
                    p[c] = Clamp255(p[c] + w * (double(q[c]) - p[c]));
            }
        }
    });
}

// Blend: out = a + amount · (b − a).
Status Blend(Image& a, const Image& b, const double* v) {
    const double amount = v[0];
    Composite(a, b, [amount](const uint8_t*) { return amount; });
    return Status::Ok();
}

// Chroma key: where a's colour lies within `tolerance` of the key colour (distance in RGB), b shows;
// over the next `softness` it fades back to a: weight = 1 for d ≤ tolerance, 1 − (d − tolerance) /
// softness below tolerance + softness, else 0.
Status ChromaKey(Image& a, const Image& b, const double* v) {
    const double key[3] = {v[0], v[1], v[2]}, tolerance = v[3], softness = v[4];
    Composite(a, b, [&](const uint8_t* p) {
        const double dr = p[0] - key[0], dg = p[1] - key[1], db = p[2] - key[2];
        const double d = std::sqrt(dr * dr + dg * dg + db * db);
        if (d <= tolerance)
            return 1.0;
        if (softness > 0 && d < tolerance + softness)
            return 1.0 - (d - tolerance) / softness;
        return 0.0;
    });
    return Status::Ok();
}

// The reach of the effects: the Gaussian's radius (sigma first), one row, or none.
uint32_t GaussianReach(const double* v) {
    return uint32_t(GaussianRadius(v[0]));
}
uint32_t OneRow(const double*) {
    return 1;
}
uint32_t NoRows(const double*) {
    return 0;
}

constexpr EffectParameter kBlurParameters[] = {{"sigma", 2, 0.1, 100}};
constexpr EffectParameter kSharpenParameters[] = {{"sigma", 1, 0.1, 50}, {"amount", 1, 0, 10}};
constexpr EffectParameter kAmountParameter[] = {{"amount", 1, 0, 10}};
constexpr EffectParameter kBrightnessContrastParameters[] = {{"brightness", 0, -100, 100},
                                                             {"contrast", 0, -100, 100}};
constexpr EffectParameter kTintParameters[] = {
    {"red", 112, 0, 255}, {"green", 66, 0, 255}, {"blue", 20, 0, 255}, {"amount", 1, 0, 1}};
constexpr EffectParameter kBlendParameters[] = {{"amount", 0.5, 0, 1}};
constexpr EffectParameter kChromaKeyParameters[] = {{"red", 0, 0, 255},
                                                    {"green", 255, 0, 255},
                                                    {"blue", 0, 0, 255},
                                                    {"tolerance", 100, 0, 442},
                                                    {"softness", 0, 0, 442}};

const EffectDefinition kEffects[] = {
    {FourCC("blur"), "Blur", kFilterClass, 1, kBlurParameters, Blur, GaussianReach},
    {FourCC("shrp"), "Sharpen", kFilterClass, 1, kSharpenParameters, Sharpen, GaussianReach},
    {FourCC("embs"), "Emboss", kFilterClass, 1, kAmountParameter, Emboss, OneRow},
    {FourCC("edge"), "Edge Detection", kFilterClass, 1, kAmountParameter, Edges, OneRow},
    {FourCC("brco"), "Brightness and Contrast", kFilterClass, 1, kBrightnessContrastParameters,
     BrightnessContrast, NoRows},
    {FourCC("tint"), "Tint", kFilterClass, 1, kTintParameters, Tint, NoRows},
    {FourCC("blnd"), "Blend", kCompositeClass, 2, kBlendParameters, Blend, NoRows},
    {FourCC("ckey"), "Chroma Key", kCompositeClass, 2, kChromaKeyParameters, ChromaKey, NoRows},
};

constexpr int kDescriptionVersion = 1;

} // namespace

std::span<const EffectDefinition> Effects() {
    return kEffects;
}

const EffectDefinition* FindEffect(FourCC type) {
    for (const EffectDefinition& effect : kEffects)
        if (effect.type == type)
            return &effect;
    return nullptr;
}

EffectSettings DefaultEffectSettings(const EffectDefinition& effect) {
    EffectSettings settings{&effect, {}};
    for (const EffectParameter& p : effect.parameters)
        settings.values.push_back(p.defaultValue);
    return settings;
}

Status SetEffectParameter(EffectSettings& settings, std::string_view key, std::string_view value) {
    const auto& parameters = settings.effect->parameters;
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].key != key)
            continue;
        double number = 0;
        if (!ParseNumber(value, number) || number < parameters[i].minimum || number > parameters[i].maximum)
            return Status(err::kParamError,
                          "The value of " + std::string(key) + " is not one the effect takes.");
        settings.values[i] = number;
        return Status::Ok();
    }
    return Status(err::kParamError, "The effect has no setting " + std::string(key) + ".");
}

std::string EffectDescriptionText(const EffectSettings& settings) {
    std::string text =
        "version=" + std::to_string(kDescriptionVersion) + "\rwhat=" + settings.effect->type.Text() + "\r";
    for (size_t i = 0; i < settings.values.size(); ++i)
        text +=
            std::string(settings.effect->parameters[i].key) + "=" + FormatNumber(settings.values[i]) + "\r";
    return text;
}

Result<EffectSettings> ParseEffectDescription(std::string_view text) {
    const Status unreadable(err::kParamError, "The effect description cannot be read.");
    Result<std::vector<SettingsEntry>> entries = ParseSettingsText(text);
    if (!entries || entries->size() < 2 || (*entries)[0].key != "version" ||
        (*entries)[0].value != std::to_string(kDescriptionVersion) || (*entries)[1].key != "what")
        return unreadable;
    const std::optional<FourCC> type = FourCC::FromText((*entries)[1].value);
    const EffectDefinition* effect = type ? FindEffect(*type) : nullptr;
    if (effect == nullptr)
        return unreadable;
    EffectSettings settings = DefaultEffectSettings(*effect);
    std::vector<std::string> seen;
    for (size_t i = 2; i < entries->size(); ++i) {
        const SettingsEntry& entry = (*entries)[i];
        if (std::find(seen.begin(), seen.end(), entry.key) != seen.end() ||
            !SetEffectParameter(settings, entry.key, entry.value).ok())
            return unreadable;
        seen.push_back(entry.key);
    }
    return settings;
}

Status ApplyEffectInPlace(const EffectSettings& settings, Image& image, const Image* b) {
    if (settings.effect == nullptr || settings.values.size() != settings.effect->parameters.size())
        return Status(err::kParamError, "No effect to apply.");
    static const Image kNoImage;
    VELL_RETURN_IF_ERROR(settings.effect->apply(image, b != nullptr ? *b : kNoImage, settings.values.data()));
    image.SetHasAlpha(image.HasAlpha() || (b != nullptr && b->HasAlpha()));
    return Status::Ok();
}

namespace {

// The rows of a source from a band's first row to its end, band after band down the source. The rows
// the next band shares with this one are kept as they were read, so that a band rendered in place
// leaves the next one its original rows.
class RowWindow {
public:
    explicit RowWindow(RowSource& source) : source_(source) {}

    // Rows [first, end) of the source (cut at its height; none beyond it); rows from `keepFrom` on are
    // kept for the next band, which starts at or after both `first` and `keepFrom`.
    Result<Image> Take(uint32_t first, uint32_t end, uint32_t keepFrom) {
        end = std::min(end, source_.Height());
        if (first >= end)
            return Image();
        Result<Image> band = Image::Create(source_.Width(), end - first, source_.HasAlpha());
        if (!band)
            return band;
        for (uint32_t y = first; y < read_; ++y)
            std::memcpy(band->Row(y - first), kept_.Row(y - keptFrom_), band->RowBytes());
        for (; read_ < end; ++read_)
            VELL_RETURN_IF_ERROR(source_.ReadRow(band->Row(read_ - first)));
        kept_ = Image();
        keepFrom = std::max(keepFrom, first);
        if (keepFrom < end) {
            Result<Image> kept = Image::Create(source_.Width(), end - keepFrom, source_.HasAlpha());
            if (!kept)
                return kept.status();
            std::memcpy(kept->Pixels(), band->Row(keepFrom - first), kept->RowBytes() * kept->Height());
            kept_ = std::move(*kept);
            keptFrom_ = keepFrom;
        }
        return band;
    }

private:
    RowSource& source_;
    uint32_t read_ = 0;
    Image kept_;
    uint32_t keptFrom_ = 0;
};

// Renders the effect a band of rows at a time: each band with the rows the effect reaches above and
// below it, which are rendered too but not handed on.
class EffectBands final : public RowSource {
public:
    EffectBands(const EffectSettings& settings, std::unique_ptr<RowSource> a, std::unique_ptr<RowSource> b,
                uint32_t bandRows)
        : RowSource(a->Width(), a->Height(), a->HasAlpha() || (b && b->HasAlpha())), settings_(settings),
          a_(std::move(a)), b_(std::move(b)), windowA_(*a_) {
        if (b_)
            windowB_.emplace(*b_);
        reach_ = settings_.effect != nullptr ? settings_.effect->reach(settings_.values.data()) : 0;
        // Bands several times the reach, so that the rows rendered twice stay a small part.
        bandRows_ = std::max<uint64_t>(bandRows, std::min<uint64_t>(uint64_t{4} * reach_, Height()));
    }

    Status ReadRow(uint8_t* row) override {
        if (next_ >= Height())
            return Status(err::kEndOfFile);
        if (next_ == end_)
            VELL_RETURN_IF_ERROR(NextBand());
        std::memcpy(row, band_.Row(next_++ - first_), band_.RowBytes());
        return Status::Ok();
    }

private:
    Status NextBand() {
        const uint32_t top = end_;
        end_ = uint32_t(std::min<uint64_t>(Height(), top + bandRows_));
        first_ = top > reach_ ? top - reach_ : 0;
        const uint32_t last = uint32_t(std::min<uint64_t>(Height(), uint64_t{end_} + reach_));
        const uint32_t keepFrom = end_ > reach_ ? end_ - reach_ : 0;
        Result<Image> band = windowA_.Take(first_, last, keepFrom);
        if (!band)
            return band.status();
        NoteWarning(a_->Warning());
        Image other;
        if (windowB_) {
            Result<Image> rows = windowB_->Take(first_, last, keepFrom);
            if (!rows)
                return rows.status();
            other = std::move(*rows);
            NoteWarning(b_->Warning());
        }
        band_ = std::move(*band);
        return ApplyEffectInPlace(settings_, band_, windowB_ ? &other : nullptr);
    }

    const EffectSettings settings_;
    std::unique_ptr<RowSource> a_, b_;
    RowWindow windowA_;
    std::optional<RowWindow> windowB_;
    uint32_t reach_ = 0;
    uint64_t bandRows_ = kBlockRows;
    Image band_;
    uint32_t first_ = 0, end_ = 0, next_ = 0;
};

} // namespace

std::unique_ptr<RowSource> EffectRows(const EffectSettings& settings, std::unique_ptr<RowSource> a,
                                      std::unique_ptr<RowSource> b, uint32_t bandRows) {
    return std::make_unique<EffectBands>(settings, std::move(a), std::move(b), std::max(bandRows, 1u));
}

std::unique_ptr<RowSource> EffectRows(const EffectSettings& settings, std::unique_ptr<RowSource> a,
                                      std::unique_ptr<RowSource> b) {
    return EffectRows(settings, std::move(a), std::move(b), kBlockRows);
}

Result<Image> ApplyEffect(const EffectSettings& settings, const Image& a, const Image* b) {
    Result<Image> out = a.Clone();
    if (!out)
        return out;
    VELL_RETURN_IF_ERROR(ApplyEffectInPlace(settings, *out, b));
    return out;
}

} // namespace vell::images
