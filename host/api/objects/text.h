// The host's text: UTF-16 code units and the character styles of its ranges. Positions and sizes are
// in code units. A style run gives one style to a range; ranges without a run have the default style.
#pragma once

#include "objects/small_objects.h"

#include <cstdint>
#include <string>
#include <vector>

struct HostTextStyleRun {
    size_t start = 0;
    size_t length = 0;
    HostCharacterStyle style;
};

struct HostText {
    // The longest text: every position fits in 32 bits and 0xFFFFFFFF stays "not found".
    static constexpr size_t kMaxUnits = 0x7FFFFFFF;

    std::u16string units;
    std::vector<HostTextStyleRun> runs; // sorted by start, not overlapping, none empty

    // Replaces the whole text; the styles go.
    void Assign(std::u16string newUnits);
    // Inserts the units [from, from + count) of source, with their styles, at position. source may be
    // this text itself.
    void Insert(size_t position, const HostText& source, size_t from, size_t count);
    void Erase(size_t position, size_t count);
    void SetStyle(size_t position, size_t count, const HostCharacterStyle& style);
    // The style of the run covering position, or the default style.
    HostCharacterStyle StyleAt(size_t position) const;

private:
    // Removes the runs' coverage of [position, position + count) without moving anything.
    void ClearStyles(size_t position, size_t count);
    // Moves the runs at or after position by count units; a run across position is split there.
    void OpenGap(size_t position, size_t count);
};

namespace hostapi::objects {

// The units of text as UTF-8.
std::string TextToUtf8(const HostText& text);

} // namespace hostapi::objects
