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

namespace vell::images {
namespace {

constexpr int kWeightBits = 14; // kernel weights sum to 1 << 14

inline uint8_t Clamp255(double v) {
    return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

// The Gaussian exp(-x² / 2σ²) sampled at whole pixels up to ceil(3σ), as fixed-point weights that sum to
// exactly 1 << kWeightBits.
std::vector<int32_t> GaussianKernel(double sigma) {
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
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

// Multiplies colours by alpha (for filtering) or divides them again.
void Premultiply(Image& image, bool forward) {
    ParallelRows(image.Height(), 64, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            uint8_t* p = image.Row(y);
            for (uint32_t x = 0; x < image.Width(); ++x, p += 4) {
                const uint32_t a = p[3];
                for (int c = 0; c < 3; ++c)
                    p[c] = forward  ? uint8_t((p[c] * a + 127) / 255)
                           : a == 0 ? 0
                                    : uint8_t(std::min<uint32_t>(255, (p[c] * 255 + a / 2) / a));
            }
        }
    });
}

// The separable convolution of every channel with the kernel along x, then along y; edges repeat the
// border pixels. Rows pass through 8.8 fixed point in between.
Status GaussianBlur(const Image& in, double sigma, Image& out) {
    const std::vector<int32_t> k = GaussianKernel(sigma);
    const int r = int(k.size() / 2);
    const int32_t w = int32_t(in.Width()), h = int32_t(in.Height());
    // Every element is written by the first pass before the second reads it.
    std::unique_ptr<uint16_t[]> between(new (std::nothrow) uint16_t[size_t(w) * size_t(h) * 4]);
    if (!between)
        return Status(err::kMemoryFull);
    ParallelRows(uint32_t(h), 16, [&](uint32_t from, uint32_t to) {
        std::vector<uint8_t> padded(size_t(w + 2 * r) * 4);
        for (uint32_t y = from; y < to; ++y) {
            const uint8_t* row = in.Row(y);
            for (int32_t x = -r; x < w + r; ++x)
                std::memcpy(&padded[size_t(x + r) * 4], row + 4 * size_t(std::clamp(x, 0, w - 1)), 4);
            uint16_t* o = &between[size_t(y) * size_t(w) * 4];
            for (int32_t x = 0; x < w; ++x) {
                int32_t acc[4] = {0, 0, 0, 0};
                const uint8_t* p = &padded[size_t(x) * 4];
                for (size_t t = 0; t < k.size(); ++t, p += 4)
                    for (int c = 0; c < 4; ++c)
                        acc[c] += k[t] * p[c];
                for (int c = 0; c < 4; ++c)
                    o[4 * x + c] = uint16_t((acc[c] + 32) >> 6);
            }
        }
    });
    ParallelRows(uint32_t(h), 16, [&](uint32_t from, uint32_t to) {
        std::vector<int32_t> acc(size_t(w) * 4);
        for (uint32_t y = from; y < to; ++y) {
            std::fill(acc.begin(), acc.end(), 0);
            for (int t = -r; t <= r; ++t) {
                const uint16_t* src = &between[size_t(std::clamp(int32_t(y) + t, 0, h - 1)) * size_t(w) * 4];
                const int32_t kt = k[size_t(t + r)];
                for (size_t i = 0; i < acc.size(); ++i)
                    acc[i] += kt * src[i];
            }
            uint8_t* o = out.Row(y);
            for (size_t i = 0; i < acc.size(); ++i)
                o[i] = uint8_t(std::min(255, (acc[i] + (1 << 21)) >> 22));
        }
    });
    return Status::Ok();
}

// Blur: the Gaussian of standard deviation sigma (pixels), colours weighted by alpha.
Status Blur(const Image& a, const Image&, const double* v, Image& out) {
    if (!a.HasAlpha())
        return GaussianBlur(a, v[0], out);
    Result<Image> weighted = a.Clone();
    if (!weighted)
        return weighted.status();
    Premultiply(*weighted, true);
    VELL_RETURN_IF_ERROR(GaussianBlur(*weighted, v[0], out));
    Premultiply(out, false);
    return Status::Ok();
}

// Sharpen (unsharp mask): out = in + amount · (in − blur(in, sigma)); alpha unchanged.
Status Sharpen(const Image& a, const Image& b, const double* v, Image& out) {
    VELL_RETURN_IF_ERROR(Blur(a, b, v, out));
    const double amount = v[1];
    ParallelRows(a.Height(), 64, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            const uint8_t* p = a.Row(y);
            uint8_t* o = out.Row(y);
            for (size_t i = 0; i < a.RowBytes(); ++i)
                o[i] = i % 4 == 3 ? p[i] : Clamp255(p[i] + amount * (double(p[i]) - o[i]));
        }
    });
    return Status::Ok();
}

// The pixel at (x, y) with the coordinates held inside the image.
inline const uint8_t* At(const Image& image, int32_t x, int32_t y) {
    x = std::clamp(x, 0, int32_t(image.Width()) - 1);
    y = std::clamp(y, 0, int32_t(image.Height()) - 1);
    return image.Row(uint32_t(y)) + 4 * size_t(x);
}

// Emboss: a grey relief of the luminance Y lit from the top left,
// out = 128 + amount · (Y(x+1,y) + Y(x,y+1) + Y(x+1,y+1) − Y(x−1,y) − Y(x,y−1) − Y(x−1,y−1)); alpha kept.
Status Emboss(const Image& a, const Image&, const double* v, Image& out) {
    auto luma = [&](int32_t x, int32_t y) {
        const uint8_t* p = At(a, x, y);
        return double(Luma(p[0], p[1], p[2]));
    };
    ParallelRows(a.Height(), 16, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            uint8_t* o = out.Row(y);
            for (int32_t x = 0, yy = int32_t(y); x < int32_t(a.Width()); ++x, o += 4) {
                const double relief = luma(x + 1, yy) + luma(x, yy + 1) + luma(x + 1, yy + 1) -
                                      luma(x - 1, yy) - luma(x, yy - 1) - luma(x - 1, yy - 1);
                o[0] = o[1] = o[2] = Clamp255(128 + v[0] * relief);
                o[3] = At(a, x, yy)[3];
            }
        }
    });
    return Status::Ok();
}

// Edge detection: the Sobel gradient's length per channel, out = amount · √(Gx² + Gy²) with
// Gx = [−1 0 1; −2 0 2; −1 0 1] and Gy its transpose; alpha kept.
Status Edges(const Image& a, const Image&, const double* v, Image& out) {
    ParallelRows(a.Height(), 16, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            uint8_t* o = out.Row(y);
            for (int32_t x = 0, yy = int32_t(y); x < int32_t(a.Width()); ++x, o += 4) {
                for (int c = 0; c < 3; ++c) {
                    auto p = [&](int dx, int dy) { return double(At(a, x + dx, yy + dy)[c]); };
                    const double gx = p(1, -1) + 2 * p(1, 0) + p(1, 1) - p(-1, -1) - 2 * p(-1, 0) - p(-1, 1);
                    const double gy = p(-1, 1) + 2 * p(0, 1) + p(1, 1) - p(-1, -1) - 2 * p(0, -1) - p(1, -1);
                    o[c] = Clamp255(v[0] * std::sqrt(gx * gx + gy * gy));
                }
                o[3] = At(a, x, yy)[3];
            }
        }
    });
    return Status::Ok();
}

// Applies a table to the colour channels; alpha kept.
void MapColours(const Image& a, const std::array<uint8_t, 256>& table, Image& out) {
    ParallelRows(a.Height(), 64, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            const uint8_t* p = a.Row(y);
            uint8_t* o = out.Row(y);
            for (size_t i = 0; i < a.RowBytes(); ++i)
                o[i] = i % 4 == 3 ? p[i] : table[p[i]];
        }
    });
}

// Brightness and contrast: out = (in − 127.5) · (1 + contrast / 100) + 127.5 + brightness · 2.55, both
// in −100 to 100.
Status BrightnessContrast(const Image& a, const Image&, const double* v, Image& out) {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = Clamp255((i - 127.5) * (1 + v[1] / 100) + 127.5 + v[0] * 2.55);
    MapColours(a, table, out);
    return Status::Ok();
}

// Tint: the picture in shades of one colour, out = in + amount · (Y · colour / 255 − in) with Y the
// luminance; alpha kept.
Status Tint(const Image& a, const Image&, const double* v, Image& out) {
    const double colour[3] = {v[0], v[1], v[2]}, amount = v[3];
    ParallelRows(a.Height(), 64, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            const uint8_t* p = a.Row(y);
            uint8_t* o = out.Row(y);
            for (uint32_t x = 0; x < a.Width(); ++x, p += 4, o += 4) {
                const double luma = Luma(p[0], p[1], p[2]);
                for (int c = 0; c < 3; ++c)
                    o[c] = Clamp255(p[c] + amount * (luma * colour[c] / 255 - p[c]));
                o[3] = p[3];
            }
        }
    });
    return Status::Ok();
}

// Mixes b into a pixel by pixel with the weight the function gives (0: a, 1: b); b is white beyond its
// size.
template <class Weight>
void Composite(const Image& a, const Image& b, Image& out, Weight weight) {
    static constexpr uint8_t kWhitePixel[4] = {255, 255, 255, 255};
    ParallelRows(a.Height(), 64, [&](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            const uint8_t* p = a.Row(y);
            uint8_t* o = out.Row(y);
            for (uint32_t x = 0; x < a.Width(); ++x, p += 4, o += 4) {
                const uint8_t* q = x < b.Width() && y < b.Height() ? b.Row(y) + 4 * size_t{x} : kWhitePixel;
                const double w = weight(p);
                for (int c = 0; c < 4; ++c)
                    o[c] = Clamp255(p[c] + w * (double(q[c]) - p[c]));
            }
        }
    });
}

// Blend: out = a + amount · (b − a).
Status Blend(const Image& a, const Image& b, const double* v, Image& out) {
    const double amount = v[0];
    Composite(a, b, out, [amount](const uint8_t*) { return amount; });
    return Status::Ok();
}

// Chroma key: where a's colour lies within `tolerance` of the key colour (distance in RGB), b shows;
// over the next `softness` it fades back to a: weight = 1 for d ≤ tolerance, 1 − (d − tolerance) /
// softness below tolerance + softness, else 0.
Status ChromaKey(const Image& a, const Image& b, const double* v, Image& out) {
    const double key[3] = {v[0], v[1], v[2]}, tolerance = v[3], softness = v[4];
    Composite(a, b, out, [&](const uint8_t* p) {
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
    {FourCC("blur"), "Blur", kFilterClass, 1, kBlurParameters, Blur},
    {FourCC("shrp"), "Sharpen", kFilterClass, 1, kSharpenParameters, Sharpen},
    {FourCC("embs"), "Emboss", kFilterClass, 1, kAmountParameter, Emboss},
    {FourCC("edge"), "Edge Detection", kFilterClass, 1, kAmountParameter, Edges},
    {FourCC("brco"), "Brightness and Contrast", kFilterClass, 1, kBrightnessContrastParameters,
     BrightnessContrast},
    {FourCC("tint"), "Tint", kFilterClass, 1, kTintParameters, Tint},
    {FourCC("blnd"), "Blend", kCompositeClass, 2, kBlendParameters, Blend},
    {FourCC("ckey"), "Chroma Key", kCompositeClass, 2, kChromaKeyParameters, ChromaKey},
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

Result<Image> ApplyEffect(const EffectSettings& settings, const Image& a, const Image* b) {
    if (settings.effect == nullptr || settings.values.size() != settings.effect->parameters.size())
        return Status(err::kParamError, "No effect to apply.");
    Result<Image> out = Image::Create(a.Width(), a.Height(), a.HasAlpha() || (b != nullptr && b->HasAlpha()));
    if (!out)
        return out;
    static const Image kNoImage;
    VELL_RETURN_IF_ERROR(
        settings.effect->apply(a, b != nullptr ? *b : kNoImage, settings.values.data(), *out));
    return out;
}

} // namespace vell::images
