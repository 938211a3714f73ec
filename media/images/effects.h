// The video effects on images: blur, sharpen, emboss, edge detection, brightness and contrast and tint on
// one image, blend and chroma key on two (minor class "comp"). Each effect has a four-character type and
// numeric parameters with defaults and ranges; its formula is given where it is defined.
//
// The effect description, the text that carries an effect and its settings from the dialog to the apply
// step, is "key=value" entries on lines ended by carriage returns:
//     version=1     the form of the text
//     what=blur     the effect's type
//     sigma=3       its parameters, each at most once; missing ones take their defaults
#pragma once

#include "base/fourcc.h"
#include "media/images/image.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vell::images {

inline constexpr FourCC kFilterClass = FourCC("filt");
inline constexpr FourCC kCompositeClass = FourCC("comp");

struct EffectParameter {
    std::string_view key;
    double defaultValue;
    double minimum;
    double maximum;
};

struct EffectDefinition {
    FourCC type;
    std::string_view name;
    FourCC minorClass; // "filt" (one image) or "comp" (two)
    int sources;
    std::span<const EffectParameter> parameters;
    // Draws the effect on a, in place; b is the second image, white where it is absent or smaller;
    // values are the parameters in order.
    Status (*apply)(Image& a, const Image& b, const double* values);
    // How many rows above and below a row its output reads, for the parameters.
    uint32_t (*reach)(const double* values);
};

std::span<const EffectDefinition> Effects();
const EffectDefinition* FindEffect(FourCC type);

struct EffectSettings {
    const EffectDefinition* effect = nullptr;
    std::vector<double> values; // one per parameter, in order
};

EffectSettings DefaultEffectSettings(const EffectDefinition& effect);
// The settings with one parameter changed; -50 for a key the effect does not have or a value outside
// its range.
Status SetEffectParameter(EffectSettings& settings, std::string_view key, std::string_view value);

// The description text, lines ended by carriage returns.
std::string EffectDescriptionText(const EffectSettings& settings);
// -50 for a text that is not a description this system wrote: another version, an unknown effect, an
// unknown, repeated or out-of-range parameter. Lines may end with carriage returns or line feeds.
Result<EffectSettings> ParseEffectDescription(std::string_view text);

// Renders the effect on the image, in place (with b for an effect of two images; without one, b is
// white). Besides the image, it takes at most a band of rows: as many as the effect reaches around a row,
// and a block more.
Status ApplyEffectInPlace(const EffectSettings& settings, Image& image, const Image* b);
// The rows of the effect rendered on the rows of a (and of b, for an effect of two), as ApplyEffectInPlace
// draws them, a band of rows at a time: it holds the rows the effect reaches around a band, not the
// images. A source's warning becomes the result's.
std::unique_ptr<RowSource> EffectRows(const EffectSettings& settings, std::unique_ptr<RowSource> a,
                                      std::unique_ptr<RowSource> b);
// The same, in bands of at least `bandRows` rows (tests show the seams between bands).
std::unique_ptr<RowSource> EffectRows(const EffectSettings& settings, std::unique_ptr<RowSource> a,
                                      std::unique_ptr<RowSource> b, uint32_t bandRows);

// The effect rendered on a copy of image a.
Result<Image> ApplyEffect(const EffectSettings& settings, const Image& a, const Image* b);

} // namespace vell::images
