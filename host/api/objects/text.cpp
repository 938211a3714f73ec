// The FM_ operations of Text.
#include "objects/text.h"

#include "hostapi/fm_api.h"
#include "objects/boundary.h"
#include "objects/encodings.h"
#include "objects/unicode.h"

#include <algorithm>
#include <cstring>

using namespace hostapi::objects;

// The length is checked before anything changes, so a text that is too long throws and leaves the
// old units and runs in place. The runs are dropped because their ranges described the old units.
void HostText::Assign(std::u16string newUnits) {
    if (newUnits.size() > kMaxUnits) {
        throw InvalidArgument("text too long");
    }
    units = std::move(newUnits);
    runs.clear();
}

// All three arguments are clamped rather than rejected. With a source of 10 units, from 20 and
// count 5 become from 10 and count 0, so nothing is inserted. The length check comes before any
// change and cannot overflow, since both sizes are at most kMaxUnits.
void HostText::Insert(size_t position, const HostText& source, size_t from, size_t count) {
    from = std::min(from, source.units.size());
    count = std::min(count, source.units.size() - from);
    position = std::min(position, units.size());
    if (units.size() + count > kMaxUnits) {
        throw InvalidArgument("text too long");
    }
    // Copies first: source may be this text.
    const std::u16string inserted = source.units.substr(from, count);
    // Each source run overlapping [from, from + count) is clipped to it and moved to start at
    // position. For a run covering 2..6, from 3, count 5 and position 10, start is 3 and end is 6,
    // giving the run {10, 3}. These are collected before OpenGap replaces runs, which matters when
    // source is this text.
    std::vector<HostTextStyleRun> insertedRuns;
    for (const auto& run : source.runs) {
        const size_t start = std::max(run.start, from);
        const size_t end = std::min(run.start + run.length, from + count);
        if (start < end) {
            insertedRuns.push_back({start - from + position, end - start, run.style});
        }
    }
    units.insert(position, inserted);
    // OpenGap pushes the existing runs past the new units, splitting any run across position. This
    // leaves [position, position + count) uncovered, so the inserted runs fill it without
    // overlapping.
    OpenGap(position, count);
    runs.insert(runs.end(), insertedRuns.begin(), insertedRuns.end());
    // Appending the inserted runs breaks the order by start that the header promises for runs; the
    // sort restores it.
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
}

// Clamped like Insert, so a position of 99 in a 10-unit text becomes 10 with count 0. ClearStyles
// must run while the runs still use the old positions; only then are later runs shifted left. For
// example, a run at 4..5 with Erase(0, 5) is trimmed to {5, 1} and then shifted to {0, 1}.
void HostText::Erase(size_t position, size_t count) {
    position = std::min(position, units.size());
    count = std::min(count, units.size() - position);
    units.erase(position, count);
    ClearStyles(position, count);
    for (auto& run : runs) {
        if (run.start >= position + count) {
            run.start -= count;
        }
    }
}

// A range that clamps to nothing returns early, so no empty run is stored. Clearing the range
// first keeps runs from overlapping. For example, SetStyle(2, 2, s) over a run {0, 6} leaves {0,
// 2}, {2, 2} with s, and {4, 2}.
void HostText::SetStyle(size_t position, size_t count, const HostCharacterStyle& style) {
    position = std::min(position, units.size());
    count = std::min(count, units.size() - position);
    if (count == 0) {
        return;
    }
    ClearStyles(position, count);
    runs.push_back({position, count, style});
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
}

// Runs do not overlap, so at most one run can match. A position past the text or outside every run
// gives a default-constructed style.
HostCharacterStyle HostText::StyleAt(size_t position) const {
    for (const auto& run : runs) {
        if (position >= run.start && position < run.start + run.length) {
            return run.style;
        }
    }
    return HostCharacterStyle{};
}

// Runs wholly outside the range are kept. A run reaching into it keeps only its parts before
// position and from end on. Clearing (3, 2) from the run {1, 6} leaves {1, 2} and {5, 2}. Nothing
// is shifted; Erase and SetStyle rely on positions being unchanged.
void HostText::ClearStyles(size_t position, size_t count) {
    const size_t end = position + count;
    std::vector<HostTextStyleRun> kept;
    for (const auto& run : runs) {
        const size_t runEnd = run.start + run.length;
        if (runEnd <= position || run.start >= end) {
            kept.push_back(run);
            continue;
        }
        if (run.start < position) {
            kept.push_back({run.start, position - run.start, run.style});
        }
        if (runEnd > end) {
            kept.push_back({end, runEnd - end, run.style});
        }
    }
    runs = std::move(kept);
}

// A run starting exactly at position is moved, and one ending there stays, so units inserted at a
// run's edge never take its style. The run {2, 4} with OpenGap(3, 5) becomes {2, 1} and {8, 3}.
void HostText::OpenGap(size_t position, size_t count) {
    std::vector<HostTextStyleRun> moved;
    for (const auto& run : runs) {
        const size_t runEnd = run.start + run.length;
        if (runEnd <= position) {
            moved.push_back(run);
        } else if (run.start >= position) {
            moved.push_back({run.start + count, run.length, run.style});
        } else {
            moved.push_back({run.start, position - run.start, run.style});
            moved.push_back({position + count, runEnd - position, run.style});
        }
    }
    runs = std::move(moved);
}

namespace hostapi::objects {

// Units that are not part of a surrogate pair come out as U+FFFD, through AppendUtf8.
std::string TextToUtf8(const HostText& text) {
    return Utf16ToUtf8(text.units);
}

} // namespace hostapi::objects

namespace {

// The answer of the searches when nothing matches; kMaxUnits keeps every real position below it.
constexpr uint32_t kNotFound = 0xFFFFFFFF;

// The range [position, position + size) clamped to a text of length units.
std::pair<size_t, size_t> Clamp(size_t length, uint32_t position, uint32_t size) {
    // With length 10, position 7 and size 100 the result is {7, 3}; position 20 gives {10, 0}.
    const size_t start = std::min<size_t>(position, length);
    return {start, std::min<size_t>(size, length - start)};
}

// Reads up to the first zero element, so s must be zero-terminated and not null.
template <typename Char>
size_t TerminatedLength(const Char* s) {
    size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

// An empty needle is never found, and a forward search starting past the end answers kNotFound. A
// backward search with a large position lets rfind start at the last possible match, so FindPrev
// from the end searches the whole text. In "abcABCabc", FindPrev of "abc" from 5 answers 0,
// because the case-sensitive search skips "ABC" at 3. The result fits in 32 bits because texts are
// at most kMaxUnits long.
uint32_t FindIn(std::u16string_view haystack, std::u16string_view needle, uint32_t position, bool backwards) {
    if (needle.empty() || (!backwards && position > haystack.size())) {
        return kNotFound;
    }
    const size_t found = backwards ? haystack.rfind(needle, position) : haystack.find(needle, position);
    return found == std::u16string_view::npos ? kNotFound : static_cast<uint32_t>(found);
}

// Case-insensitive search folds both texts fully and searches the copies. FoldCase keeps every
// code point at its unit length, so positions in the folded text are positions in the original.
// Guarded is given kNotFound as the answer for a failed call.
uint32_t Find(const HostText* self, const HostText* other, uint32_t position, bool backwards,
              bool ignoringCase, HostExceptionRecord* err) {
    return Guarded(err, kNotFound, [&] {
        const HostText& text = Need(self);
        const HostText& needle = Need(other);
        if (!ignoringCase) {
            return FindIn(text.units, needle.units, position, backwards);
        }
        return FindIn(FoldCase(text.units), FoldCase(needle.units), position, backwards);
    });
}

// CompareIgnoringCase answers -1, 0 or 1, and each operator passes the relation to test against 0.
// For "apple" and "Banana", 'a' against folded 'b' gives -1, so operatorLT is true.
template <typename Compare>
bool CompareTexts(const HostText* self, const HostText* that, HostExceptionRecord* err, Compare compare) {
    return Guarded(err, false,
                   [&] { return compare(CompareIgnoringCase(Need(self).units, Need(that).units), 0); });
}

} // namespace

HostText* FM_Text_Constructor1(HostExceptionRecord* err) {
    return Guarded<HostText*>(err, nullptr, [] { return NewObject<HostText>(); });
}

// The size fits in uint32_t because a text holds at most kMaxUnits units.
uint32_t FM_Text_GetSize(const HostText* self, HostExceptionRecord* err) {
    return Query(self, err, uint32_t{0}, [](const HostText& t) { return t.units.size(); });
}

// Need(s) comes first because a string_view is built from the zero-terminated s. The text is
// assigned only after decoding succeeds, so a bad encoding leaves it unchanged, as the tests
// expect.
void FM_Text_Assign(HostText* self, const char* s, int32_t encoding, HostExceptionRecord* err) {
    Update(self, err, [&](HostText& t) {
        Need(s);
        t.Assign(DecodeText(std::string_view(s), encoding));
    });
}

// A null s is accepted when strlength is 0, since std::string_view(nullptr, 0) is a valid empty
// view.
void FM_Text_AssignWithLength(HostText* self, const char* s, uint32_t strlength, int32_t encoding,
                              HostExceptionRecord* err) {
    Update(self, err, [&](HostText& t) {
        if (strlength > 0) {
            Need(s);
        }
        t.Assign(DecodeText(std::string_view(s, strlength), encoding));
    });
}

void FM_Text_AssignWide(HostText* self, const uint32_t* s, HostExceptionRecord* err) {
    Update(self, err, [&](HostText& t) { t.Assign(Utf32ToUtf16(&Need(s), TerminatedLength(s))); });
}

// Values that are not Unicode scalar values become U+FFFD through AppendCodePoint.
void FM_Text_AssignWideWithLength(HostText* self, const uint32_t* s, uint32_t strlength,
                                  HostExceptionRecord* err) {
    Update(self, err, [&](HostText& t) {
        if (strlength > 0) {
            Need(s);
        }
        t.Assign(Utf32ToUtf16(s, strlength));
    });
}

// Units are copied as given, so unpaired surrogates stay in the text.
void FM_Text_AssignUnicode(HostText* self, const uint16_t* s, HostExceptionRecord* err) {
    Update(self, err, [&](HostText& t) {
        Need(s);
        t.Assign(std::u16string(reinterpret_cast<const char16_t*>(s), TerminatedLength(s)));
    });
}

void FM_Text_AssignUnicodeWithLength(HostText* self, const uint16_t* s, uint32_t strlength,
                                     HostExceptionRecord* err) {
    // A length of 0 assigns the empty text without looking at s, so s may be null then.
    Update(self, err, [&](HostText& t) {
        if (strlength == 0) {
            t.Assign({});
            return;
        }
        Need(s);
        t.Assign(std::u16string(reinterpret_cast<const char16_t*>(s), strlength));
    });
}

// Writes the units [position, position + size) in the encoding: at most buffersize - 1 bytes, never
// part of a character, then a terminating zero byte.
void FM_Text_GetBytes(const HostText* self, char* buffer, uint32_t buffersize, uint32_t position,
                      uint32_t size, int32_t encoding, HostExceptionRecord* err) {
    // A buffersize of 0 writes nothing, not even the terminator. Otherwise EncodeText gets
    // buffersize - 1 as its limit, which leaves room for the zero byte. With a UTF-8 buffer of 4
    // for the text "aé€😀", "a" and "é" take 3 bytes and "€" would need 6, so 3 bytes and a zero
    // are written.
    GuardedVoid(err, [&] {
        const HostText& t = Need(self);
        if (buffersize == 0) {
            return;
        }
        Need(buffer);
        const auto [start, count] = Clamp(t.units.size(), position, size);
        const std::string bytes =
            EncodeText(std::u16string_view(t.units).substr(start, count), encoding, buffersize - 1);
        std::memcpy(buffer, bytes.data(), bytes.size());
        buffer[bytes.size()] = '\0';
    });
}

// Copies the units [position, position + size), clamped to the text, without a terminator.
void FM_Text_GetUnicode(const HostText* self, uint16_t* s, uint32_t position, uint32_t size,
                        HostExceptionRecord* err) {
    // s is checked only when there is something to copy, so a null s is accepted for an empty
    // range. For "abcdef" with position 4 and size 10, only "ef" is copied.
    GuardedVoid(err, [&] {
        const HostText& t = Need(self);
        const auto [start, count] = Clamp(t.units.size(), position, size);
        if (count > 0) {
            std::memcpy(&Need(s), t.units.data() + start, count * sizeof(char16_t));
        }
    });
}

// The text becomes the range [position, position + size) of other.
void FM_Text_SetText(HostText* self, const HostText* other, uint32_t position, uint32_t size,
                     HostExceptionRecord* err) {
    // The result is built in a separate HostText and then moved in. When other is self, the source
    // is therefore read in full before t is replaced. The range's style runs come along through
    // Insert.
    Update(self, err, [&](HostText& t) {
        const HostText& source = Need(other);
        const auto [start, count] = Clamp(source.units.size(), position, size);
        HostText result;
        result.Insert(0, source, start, count);
        t = std::move(result);
    });
}

void FM_Text_AppendText(HostText* self, const HostText* other, uint32_t position, uint32_t size,
                        HostExceptionRecord* err) {
    Update(self, err, [&](HostText& t) {
        const HostText& source = Need(other);
        const auto [start, count] = Clamp(source.units.size(), position, size);
        // Inserting at the current size appends. A clamped range of zero units, as in position 20
        // of a 10-unit source, changes nothing.
        t.Insert(t.units.size(), source, start, count);
    });
}

void FM_Text_InsertText(HostText* self, const HostText* other, uint32_t position, HostExceptionRecord* err) {
    // Insert clamps position to the end, and it copies the source before changing anything, so a
    // text can be inserted into itself.
    Update(self, err, [&](HostText& t) {
        const HostText& source = Need(other);
        t.Insert(position, source, 0, source.units.size());
    });
}

void FM_Text_DeleteText(HostText* self, uint32_t positionToDelete, uint32_t sizeToDelete,
                        HostExceptionRecord* err) {
    Update(self, err, [&](HostText& t) { t.Erase(positionToDelete, sizeToDelete); });
}

// The searches answer the position of the first match at or after position (Find) or the last match
// starting at or before it (FindPrev), or 0xFFFFFFFF; an empty text to find is never found.
uint32_t FM_Text_Find(const HostText* self, const HostText* other, uint32_t position,
                      HostExceptionRecord* err) {
    return Find(self, other, position, false, false, err);
}

uint32_t FM_Text_FindPrev(const HostText* self, const HostText* other, uint32_t position,
                          HostExceptionRecord* err) {
    return Find(self, other, position, true, false, err);
}

uint32_t FM_Text_FindIgnoringCase(const HostText* self, const HostText* other, uint32_t position,
                                  HostExceptionRecord* err) {
    return Find(self, other, position, false, true, err);
}

uint32_t FM_Text_FindPrevIgnoringCase(const HostText* self, const HostText* other, uint32_t position,
                                      HostExceptionRecord* err) {
    return Find(self, other, position, true, true, err);
}

void FM_Text_Uppercase(HostText* self, HostExceptionRecord* err) {
    // Neither case change touches the runs. MapCodePoints keeps every code point at its unit
    // length, so the runs' ranges still cover the same characters.
    Update(self, err, [](HostText& t) { t.units = ToUpper(t.units); });
}

void FM_Text_Lowercase(HostText* self, HostExceptionRecord* err) {
    Update(self, err, [](HostText& t) { t.units = ToLower(t.units); });
}

void FM_Text_GetStyle(const HostText* self, HostCharacterStyle* style, uint32_t position,
                      HostExceptionRecord* err) {
    // A position past the text or outside every run answers the default style.
    GuardedVoid(err, [&] { Need(style) = Need(self).StyleAt(position); });
}

void FM_Text_GetDefaultStyle(const HostText* self, HostCharacterStyle* style, HostExceptionRecord* err) {
    GuardedVoid(err, [&] {
        Need(self);
        Need(style) = HostCharacterStyle{};
    });
}

void FM_Text_SetStyle(HostText* self, const HostCharacterStyle* style, uint32_t position, uint32_t size,
                      HostExceptionRecord* err) {
    Update(self, err, [&](HostText& t) { t.SetStyle(position, size, Need(style)); });
}

// Removes every run of exactly that style.
void FM_Text_RemoveStyle(HostText* self, const HostCharacterStyle* style, HostExceptionRecord* err) {
    // Only whole runs are removed, so the runs stay sorted and disjoint, and their ranges fall
    // back to the default style.
    Update(self, err, [&](HostText& t) {
        const HostCharacterStyle& removed = Need(style);
        std::erase_if(t.runs, [&](const HostTextStyleRun& run) { return run.style == removed; });
    });
}

void FM_Text_ResetAllStyleBuffers(HostText* self, HostExceptionRecord* err) {
    Update(self, err, [](HostText& t) { t.runs.clear(); });
}

// Texts compare as the host's calculations do: ignoring case.
bool FM_Text_operatorEQ(const HostText* self, const HostText* that, HostExceptionRecord* err) {
    // Equality is by folded code points, so "Hello" equals "hELLO".
    return CompareTexts(self, that, err, [](int c, int z) { return c == z; });
}

bool FM_Text_operatorNE(const HostText* self, const HostText* that, HostExceptionRecord* err) {
    return CompareTexts(self, that, err, [](int c, int z) { return c != z; });
}

bool FM_Text_operatorLT(const HostText* self, const HostText* that, HostExceptionRecord* err) {
    return CompareTexts(self, that, err, [](int c, int z) { return c < z; });
}

bool FM_Text_operatorLE(const HostText* self, const HostText* that, HostExceptionRecord* err) {
    return CompareTexts(self, that, err, [](int c, int z) { return c <= z; });
}

bool FM_Text_operatorGT(const HostText* self, const HostText* that, HostExceptionRecord* err) {
    return CompareTexts(self, that, err, [](int c, int z) { return c > z; });
}

bool FM_Text_operatorGE(const HostText* self, const HostText* that, HostExceptionRecord* err) {
    return CompareTexts(self, that, err, [](int c, int z) { return c >= z; });
}

void FM_Text_Delete(HostText* self, HostExceptionRecord*) {
    DeleteObject(self);
}
