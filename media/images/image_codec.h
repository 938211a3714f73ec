// What every graphics codec offers: recognising its data by the first bytes, the image information from
// the header alone, the rows of an image (pixels are decoded only to draw), and encoding rows with the
// export options. One file per format defines its codec (codec_<name>.cpp); formats.txt names them.
#pragma once

#include "base/fourcc.h"
#include "base/sealed_memory_file.h"
#include "media/images/colour_profile.h"
#include "media/images/image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vell::images {

// Spatial quality on the framework's scale.
inline constexpr int32_t kMinQuality = 0;
inline constexpr int32_t kLowQuality = 256;
inline constexpr int32_t kNormalQuality = 512;
inline constexpr int32_t kHighQuality = 768;
inline constexpr int32_t kMaxQuality = 1023;
inline constexpr int32_t kLosslessQuality = 1024;

// Pixel depths as the framework numbers them: 1, 2, 4 and 8 are indexed colour, 16 is 5-5-5 RGB, 24 is
// RGB, 32 is RGB with alpha, and 32 + n (33, 34, 36, 40) is n-bit grey.
inline constexpr int16_t kGreyDepthBase = 32;
constexpr bool IsGreyDepth(int32_t depth) {
    return depth == 33 || depth == 34 || depth == 36 || depth == 40;
}
constexpr bool IsIndexedDepth(int32_t depth) {
    return depth == 1 || depth == 2 || depth == 4 || depth == 8;
}

// What the header of an image says.
struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    int16_t depth = 24;
    int32_t quality = kLosslessQuality;
    double hRes = 72.0; // dots per inch
    double vRes = 72.0;
    uint32_t imageCount = 1;
    bool hasAlpha = false;
};

// How an image is written. A setting a format has no use for is ignored; a depth the format cannot write
// becomes its default depth.
struct EncodeOptions {
    std::optional<int32_t> depth;
    double hRes = 72.0; // dots per inch, both above 0
    double vRes = 72.0;
    std::optional<int32_t> quality;     // kMinQuality to kLosslessQuality
    std::optional<int32_t> targetBytes; // lossy formats: the largest data size aimed at; replaces quality
    std::optional<bool> packBits;       // run-length rows, where the format has them
    std::optional<bool> interlace;      // interlaced or progressive, where the format has it
    // The source's ICC colour profile, written where the format holds one and the profile describes the
    // colours written (colour_profile.h); the bytes must outlive the encoding.
    ByteView colourProfile;
    // PICT: the picture written behind the type word of the plug-in's own image stream, as
    // PackNativeImage makes it, so that the picture is not moved to make room for the word.
    bool nativeImageTypeWord = false;
    // The source's gamma, chromaticities and sRGB intent, written where the format holds them.
    ColourDescription colourDescription;
    // Where set, an encoder that writes its output front to back (PICT, PNG) hands it on to this file a
    // piece at a time (HandOnPiece), so that a large output is never held whole beside where it goes: the
    // output is then the file's bytes followed by the bytes the encoder answers. Other encoders answer it
    // all.
    MemoryFileWriter* streamInto = nullptr;
};

// A text item of an image's metadata under the user-data type the framework files it as ('©nam' a
// title, '©cmt' a comment...). The text is as stored: Latin-1 or UTF-8 (PNG's international text, and
// what many writers put in the others).
struct TextItem {
    FourCC type;
    std::string text;
};

// The longest text item kept; longer texts are cut (compressed ones are inflated no further).
inline constexpr size_t kMaxTextItemBytes = 64 * 1024;

struct ImageCodec {
    // Whether the data begins the way this format's data does.
    bool (*matches)(ByteView data);
    // The information of image `index` (0 is the first) from the headers.
    Result<ImageInfo> (*readInfo)(ByteView data, uint32_t index);
    // The rows of image `index`; the data must outlive the source.
    Result<std::unique_ptr<RowSource>> (*openRows)(ByteView data, uint32_t index);
    // Encodes every row of the source; null for a format that is only read.
    Result<Bytes> (*encode)(RowSource& rows, const EncodeOptions& options);
    // The depths the encoder writes, the first being its default; what the export settings offer.
    std::span<const int16_t> depths;
    bool hasQuality;   // quality and target size apply
    bool hasInterlace; // interlace applies
    bool hasPackBits;  // packBits applies
    // The text items of the data in the order it holds them; null for a format that stores none. Items
    // that cannot be read are left out.
    std::vector<TextItem> (*readTextItems)(ByteView data);
    // The ICC colour profile of image `index`, empty when it has none; null for a format that stores none.
    Bytes (*readColourProfile)(ByteView data, uint32_t index);
    // The gamma, chromaticities and sRGB intent of image `index`; null for a format that stores none.
    ColourDescription (*readColourDescription)(ByteView data, uint32_t index);
};

// An entry of a codec whose library is loaded when a call first needs it (base/loaded_library.inc):
// AfterLoading<&jpeg::Load, &ReadInfo>::Call loads the library first, and a failure to load it answers in
// the entry's stead (an entry that answers no status answers empty).
template <Status (*Load)(), auto Entry>
struct AfterLoading;

template <Status (*Load)(), class Answer, class... Arguments, Answer (*Entry)(Arguments...)>
struct AfterLoading<Load, Entry> {
    static Answer Call(Arguments... arguments) {
        if (Status loaded = Load(); !loaded.ok()) {
            if constexpr (std::is_constructible_v<Answer, Status>)
                return loaded;
            else
                return Answer{};
        }
        return Entry(std::forward<Arguments>(arguments)...);
    }
};

// The rows of a decoder that reads one row at a time (its ReadRow(uint8_t*) answers a Status); a decoder
// that notes warnings answers them from Warning().
template <class Decoder>
class DecoderRows final : public RowSource {
public:
    DecoderRows(std::unique_ptr<Decoder> decoder, uint32_t width, uint32_t height, bool hasAlpha)
        : RowSource(width, height, hasAlpha), decoder_(std::move(decoder)) {}

    Status ReadRow(uint8_t* row) override {
        if (next_ >= Height())
            return Status(err::kEndOfFile);
        ++next_;
        Status status = decoder_->ReadRow(row);
        if constexpr (requires(const Decoder& d) { d.Warning(); })
            NoteWarning(decoder_->Warning());
        return status;
    }

private:
    std::unique_ptr<Decoder> decoder_;
    uint32_t next_ = 0;
};

// The depth an encoder writes for the options: the asked depth when it is one of the encoder's depths,
// else the first of them (its default).
int16_t ChooseDepth(std::span<const int16_t> depths, const EncodeOptions& options);

// Dots per inch from a 16.16 fixed-point number, dots per metre, and the other way.
inline double DpiFromDotsPerMetre(double perMetre) {
    return perMetre * 0.0254;
}
inline double DotsPerMetreFromDpi(double dpi) {
    return dpi / 0.0254;
}

} // namespace vell::images
