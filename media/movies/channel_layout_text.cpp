/*
 * Turns channel layouts into report text. ChannelLayoutText picks its source by the layout's tag:
 * a list of labels, each named through ChannelLabelName; the bits of a bitmap, taken as labels 1
 * to 18; or a description looked up by tag in a fixed table. Names are joined by ", ", and the
 * result is cut with Utf8PrefixLength to kMaxChannelLayoutTextBytes. LayoutForChannelCount builds
 * the tag-only layout used when none is stated.
 */
#include "media/movies/channel_layout_text.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "core/texts/safe_strings.h"

namespace vell::movies {
namespace {

// One row of a lookup table: a numeric code and its fixed text, searched linearly by Find.
struct Named {
    uint32_t code;
    std::string_view text;
};

// Channel labels 1 to 18 name the bits 0 to 17 of a channel bitmap as well.
constexpr uint32_t kLastBitmapLabel = 18;

// Label names by exact code. Codes missing here, such as 19 to 32 or 45, fall through to the
// discrete ranges or "unknown". Both 0 and 100 read "unused".
constexpr Named kLabels[] = {
    {0, "unused"},
    {1, "left"},
    {2, "right"},
    {3, "center"},
    {4, "sub woofer"},
    {5, "left surround"},
    {6, "right surround"},
    {7, "left center"},
    {8, "right center"},
    {9, "center surround"},
    {10, "left surround direct"},
    {11, "right surround direct"},
    {12, "top center surround"},
    {13, "vertical height left"},
    {14, "vertical height center"},
    {15, "vertical height right"},
    {16, "top back left"},
    {17, "top back center"},
    {18, "top back right"},
    {33, "rear surround left"},
    {34, "rear surround right"},
    {35, "left wide"},
    {36, "right wide"},
    {37, "sub woofer 2"},
    {38, "left total"},
    {39, "right total"},
    {40, "hearing impaired"},
    {41, "narration"},
    {42, "mono"},
    {43, "dialog centeric mix"},
    {44, "center surround direct"},
    {100, "unused"},
    {200, "ambisonic w"},
    {201, "ambisonic x"},
    {202, "ambisonic y"},
    {203, "ambisonic z"},
    {204, "mid/side mid"},
    {205, "mid/side side"},
    {206, "x/y recording x"},
    {207, "x/y recording y"},
    {301, "headphones left"},
    {302, "headphones right"},
    {304, "click track"},
    {305, "foreign language"},
    {400, "discrete"},
};

// Labels 65536 + n (n from 0 to 15) and 131071 are discrete channel n (65535 for the last).
constexpr uint32_t kDiscreteLabelBase = 65536;
// Only discrete channels 0 to 15 have names; labels 65552 to 131070 read "unknown".
constexpr uint32_t kDiscreteNamedCount = 16;
constexpr uint32_t kLastDiscreteLabel = 131071;

// Layout descriptions by whole tag. The low 16 bits are the channel count, so 0x750005 is a
// five-channel layout. Tags 0x650002 and 0x660002 share one text.
constexpr Named kLayouts[] = {
    {0x640001, "a standard mono stream"},
    {0x650002, "a standard stereo stream left, right"},
    {0x660002, "a standard stereo stream left, right"},
    {0x670002, "a matrix encoded stereo stream"},
    {0x680002, "mid/side recording"},
    {0x690002, "coincident mic pair"},
    {0x6A0002, "binaural stereo left, right"},
    {0x6B0004, "W X Y Z"},
    {0x6C0004, "front left, front right, back left, back right"},
    {0x6D0005, "left, right, rear left, rear right, center"},
    {0x6E0006, "left, right, rear left, rear right, center, rear"},
    {0x6F0008,
     "front left, front right, rear left, rear right, front center, rear center, side left, side right"},
    {0x700008, "left, right, rear left, rear right, top left, top right, top rear left, top rear right"},
    {0x710003, "left, right, center"},
    {0x720003, "center, left, right"},
    {0x730004, "left, right, center, center surround"},
    {0x740004, "center, left, right, center surround"},
    {0x750005, "left, right, center, left surround, right surround"},
    {0x760005, "left, right, left surround, right surround, center"},
    {0x770005, "left, center, right, left surround, right surround"},
    {0x780005, "center, left, right, left surround, right surround"},
    {0x790006, "left, right, center, sub woofer, left surround, right surround"},
    {0x7A0006, "left, right, left surround, right surround, center, sub woofer"},
    {0x7B0006, "left, center, right, left surround, right surround, sub woofer"},
    {0x7C0006, "center, left, right, left surround, right surround, sub woofer"},
    {0x7D0007, "left, right, center, sub woofer, left surround, right surround, center surround"},
    {0x7E0008, "left, right, center, sub woofer, left surround, right surround, left center, right center"},
    {0x7F0008, "center, left center, right center, left, right, left surround, right surround, sub woofer"},
    {0x800008, "left, right, center, sub woofer, left surround, right surround, rear left surround, "
               "rear right surround"},
    {0x810008, "left, right, left surround, right surround, center, sub woofer, left center, right center"},
    {0x820008, "left, right, center, sub woofer, left surround, right surround, left matrix, right matrix"},
    {0x830003, "left, right, center surround"},
    {0x840004, "left, right, left surround, right surround"},
    {0x850003, "left, right, sub woofer"},
    {0x860004, "left, right, sub woofer, center surround"},
    {0x870005, "left, right, sub woofer, left surround, right surround"},
    {0x880004, "left, right, center, sub woofer"},
    {0x890005, "left, right, center, sub woofer, center surround"},
    {0x8A0005, "left, right, left surround, right surround, sub woofer"},
    {0x8B0006, "left, right, left surround, right surround, center, center surround"},
    {0x8C0007, "left, right, left surround, right surround, center, rear left surround, rear right surround"},
    {0x8D0006, "center, left, right, left surround, right surround, center surround"},
    {0x8E0007, "center, left, right, left surround, right surround, center surround, sub woofer"},
    {0x8F0007, "center, left, right, left surround, right surround, rear left surround, rear right surround"},
    {0x900008, "center, left, right, left surround, right surround, rear left surround, rear right surround, "
               "center surround"},
    {0x910010, "left, right, center, vertical height center, left surround direct, right surround direct, "
               "left surround, right surround, vertical height left, vertical height right, left wide, "
               "right wide, center surround direct, center surround, sub woofer1, sub woofer 2"},
    {0x920015, "left, right, center, vertical height center, left surround direct, right surround direct, "
               "left surround, right surround, vertical height left, vertical height right, left wide, "
               "right wide, center surround direct, center surround, sub woofer, sub woofer 2, left center, "
               "right center, HI, VI, haptic"},
    {0x940007, "left, right, left surround, right surround, center, left center, right center"},
    {0x950002, "center, sub woofer"},
    {0x960003, "left, center, right"},
    {0x970004, "left, center, right, center surround"},
    {0x980004, "left, center, right, sub woofer"},
    {0x990004, "left, right, center surround, sub woofer"},
    {0x9A0005, "left, center, right, center surround, sub woofer"},
};

// Linear search by code: the first matching row wins, and nullptr means the code is absent.
const Named* Find(const Named* begin, const Named* end, uint32_t code) {
    const Named* found = std::find_if(begin, end, [code](const Named& row) { return row.code == code; });
    return found == end ? nullptr : found;
}

// Puts ", " before the name unless the text is still empty, so a single name has no separator.
void Join(std::string& text, const std::string& name) {
    if (!text.empty())
        text += ", ";
    text += name;
}

} // namespace

std::string ChannelLabelName(uint32_t label) {
    // The table is checked first, so label 400 reads "discrete" and never reaches the ranges
    // below.
    if (const Named* row = Find(std::begin(kLabels), std::end(kLabels), label))
        return std::string(row->text);
    // Labels 65536 to 65551: 65539 gives "discrete 3".
    if (label >= kDiscreteLabelBase && label < kDiscreteLabelBase + kDiscreteNamedCount)
        return "discrete " + std::to_string(label - kDiscreteLabelBase);
    // 131071 is the one named discrete channel outside that range.
    if (label == kLastDiscreteLabel)
        return "discrete 65535";
    return "unknown";
}

std::string ChannelLayoutText(const media::ChannelLayout& layout) {
    std::string text;
    if (layout.tag == media::ChannelLayout::kUseChannelDescriptions) {
        // Every label gets a name, even an unknown one, so labels {1, 2, 99} give "left, right,
        // unknown".
        for (uint32_t label : layout.labels) {
            Join(text, ChannelLabelName(label));
            // Stops adding names once the text passes the limit, so a long label list cannot grow
            // the text before the final cut.
            if (text.size() > kMaxChannelLayoutTextBytes)
                break;
        }
    } else if (layout.tag == media::ChannelLayout::kUseChannelBitmap) {
        // Bit n stands for label n + 1, so bitmap 0b1011 gives "left, right, sub woofer"; bits 18
        // and above are ignored.
        for (uint32_t bit = 0; bit < kLastBitmapLabel; ++bit) {
            if (layout.bitmap & (1u << bit))
                Join(text, ChannelLabelName(bit + 1));
        }
    } else if (const Named* row = Find(std::begin(kLayouts), std::end(kLayouts), layout.tag)) {
        text = row->text;
    }
    // The cut applies in every case; the 21-channel description of 0x920015 is longer than the
    // limit and is cut here.
    text.resize(Utf8PrefixLength(text.data(), text.size(), kMaxChannelLayoutTextBytes));
    return text;
}

media::ChannelLayout LayoutForChannelCount(uint32_t channels) {
    // Zero channels also gets kUnknownCountLayoutTag, whose layout text is empty.
    const uint32_t tag = channels == 1   ? kMonoLayoutTag
                         : channels == 2 ? kStereoLayoutTag
                                         : kUnknownCountLayoutTag;
    // Only the tag is set; the other two members stay zero and empty.
    return media::ChannelLayout{tag, 0, {}};
}

} // namespace vell::movies
