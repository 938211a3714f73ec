// C++ wrappers of the host's Text and DateTime (see host_values.h for the view and owner pattern).
// Texts are UTF-16 inside: sizes and positions count UTF-16 code units.
#pragma once

#include "hostapi/host_values.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A read-only view of a host text; each method hands p_ and an exception record to the matching
// FM_Text function through detail::Call.
class ConstTextRef : public detail::Handle<HostText> {
public:
    // What the searches answer when nothing is found, and the size meaning "to the end".
    static constexpr uint32_t npos = 0xFFFFFFFF;

    explicit ConstTextRef(const HostText* p) : Handle(p) {}

    uint32_t GetSize() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Text_GetSize(p_, e); });
    }

    // The units [position, position + size) in the encoding; the bytes end at the first zero byte.
    std::string GetBytes(uint32_t position = 0, uint32_t size = npos,
                         int32_t encoding = kEncodingUTF8) const {
        // The arithmetic is done in 64 bits so that units * 4 + 1 cannot wrap before the clamp to
        // the 32-bit capacity FM_Text_GetBytes takes. For example, a 10-unit text with size npos
        // gives units 10 and a capacity of 41 bytes.
        const uint64_t units = std::min<uint64_t>(size, GetSize());
        // Four bytes per unit hold any character in any of the host's encodings.
        const uint64_t capacity = std::min<uint64_t>(units * 4 + 1, 0xFFFFFFFF);
        // The buffer starts all zeros, so the bytes the host does not write stay zero and the trim
        // below finds an end.
        std::string buffer(static_cast<size_t>(capacity), '\0');
        detail::Call([&](HostExceptionRecord* e) {
            FM_Text_GetBytes(p_, buffer.data(), static_cast<uint32_t>(capacity), position, size, encoding, e);
        });
        // Cuts the unused zero tail: char_traits::length stops at the first zero byte, so the
        // string keeps only what precedes it.
        buffer.resize(std::char_traits<char>::length(buffer.c_str()));
        return buffer;
    }
    // The whole text in UTF-8.
    std::string ToUTF8() const { return GetBytes(0, npos, kEncodingUTF8); }

    // The units [position, position + size), clamped to the text.
    std::u16string GetUnicode(uint32_t position = 0, uint32_t size = npos) const {
        // Both ends are clamped before the host is called: a position past the end becomes the
        // length, and length - start cannot wrap. For example, length 5, position 3 and size npos
        // give start 3 and two units.
        const uint32_t length = GetSize();
        const uint32_t start = std::min(position, length);
        std::vector<uint16_t> units(std::min(size, length - start));
        // An empty range, such as a position at or past the end, makes no host call and answers an
        // empty string.
        if (!units.empty()) {
            detail::Call([&](HostExceptionRecord* e) {
                FM_Text_GetUnicode(p_, units.data(), start, static_cast<uint32_t>(units.size()), e);
            });
        }
        // Each uint16_t unit becomes one char16_t unchanged; surrogate pairs stay as two units.
        return std::u16string(units.begin(), units.end());
    }
    std::u16string ToU16() const { return GetUnicode(); }

    // Searches forward from position; the Prev variants default position to npos, where the
    // forward ones default to 0.
    uint32_t Find(ConstTextRef other, uint32_t position = 0) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_Text_Find(p_, other.get(), position, e); });
    }
    uint32_t FindPrev(ConstTextRef other, uint32_t position = npos) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_Text_FindPrev(p_, other.get(), position, e); });
    }
    uint32_t FindIgnoringCase(ConstTextRef other, uint32_t position = 0) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_Text_FindIgnoringCase(p_, other.get(), position, e); });
    }
    uint32_t FindPrevIgnoringCase(ConstTextRef other, uint32_t position = npos) const {
        return detail::Call([&](HostExceptionRecord* e) {
            return FM_Text_FindPrevIgnoringCase(p_, other.get(), position, e);
        });
    }

    // Fills the caller's style with the style at position; GetDefaultStyle fills it with the
    // text's default style.
    void GetStyle(CharacterStyleRef style, uint32_t position) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_GetStyle(p_, style.get(), position, e); });
    }
    void GetDefaultStyle(CharacterStyleRef style) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_GetDefaultStyle(p_, style.get(), e); });
    }

    // Comparisons ignore case, as the host's calculations do.
    bool IsEqual(ConstTextRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Text_operatorEQ(p_, other.get(), e); });
    }
    bool IsNotEqual(ConstTextRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Text_operatorNE(p_, other.get(), e); });
    }
    bool IsLess(ConstTextRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Text_operatorLT(p_, other.get(), e); });
    }
    bool IsLessOrEqual(ConstTextRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Text_operatorLE(p_, other.get(), e); });
    }
    bool IsGreater(ConstTextRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Text_operatorGT(p_, other.get(), e); });
    }
    bool IsGreaterOrEqual(ConstTextRef other) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Text_operatorGE(p_, other.get(), e); });
    }
};

// A mutable view. Its methods are const because they change the host text, not the handle.
class TextRef : public ConstTextRef {
public:
    explicit TextRef(HostText* p) : ConstTextRef(p) {}
    HostText* get() const { return p_; }

    // The bytes in the encoding (UTF-8 unless told otherwise).
    void Assign(std::string_view bytes, int32_t encoding = kEncodingUTF8) const {
        detail::Call([&](HostExceptionRecord* e) {
            // The length is passed explicitly, so the bytes need no terminating zero. The size is
            // cut to 32 bits.
            FM_Text_AssignWithLength(p_, bytes.data(), static_cast<uint32_t>(bytes.size()), encoding, e);
        });
    }
    // A zero-terminated string in the encoding.
    void AssignCString(const char* s, int32_t encoding = kEncodingUTF8) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_Assign(p_, s, encoding, e); });
    }
    void Assign(std::u16string_view units) const {
        detail::Call([&](HostExceptionRecord* e) {
            // char16_t and uint16_t have the same size, so the units are handed over in place
            // without a copy.
            FM_Text_AssignUnicodeWithLength(p_, reinterpret_cast<const uint16_t*>(units.data()),
                                            static_cast<uint32_t>(units.size()), e);
        });
    }
    // A zero-terminated UTF-16 string.
    void AssignUnicode(const uint16_t* s) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_AssignUnicode(p_, s, e); });
    }
    void Assign(std::u32string_view chars) const {
        // The characters are copied into a uint32_t vector because the host takes uint32_t units,
        // not char32_t.
        const std::vector<uint32_t> wide(chars.begin(), chars.end());
        detail::Call([&](HostExceptionRecord* e) {
            FM_Text_AssignWideWithLength(p_, wide.data(), static_cast<uint32_t>(wide.size()), e);
        });
    }
    // A zero-terminated UTF-32 string.
    void AssignWide(const uint32_t* s) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_AssignWide(p_, s, e); });
    }

    // This text becomes the range [position, position + size) of other.
    void SetText(ConstTextRef other, uint32_t position = 0, uint32_t size = npos) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_SetText(p_, other.get(), position, size, e); });
    }
    // Appends the range [position, position + size) of other; the defaults append all of it.
    void AppendText(ConstTextRef other, uint32_t position = 0, uint32_t size = npos) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_AppendText(p_, other.get(), position, size, e); });
    }
    // Inserts the whole of other at position in this text.
    void InsertText(ConstTextRef other, uint32_t position) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_InsertText(p_, other.get(), position, e); });
    }
    // With the default size npos, everything from position to the end is deleted.
    void DeleteText(uint32_t position, uint32_t size = npos) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_DeleteText(p_, position, size, e); });
    }
    void Uppercase() const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_Uppercase(p_, e); });
    }
    void Lowercase() const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_Lowercase(p_, e); });
    }

    // Applies style to the units [position, position + size); unlike the other range methods, size
    // has no default here.
    void SetStyle(ConstCharacterStyleRef style, uint32_t position, uint32_t size) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_SetStyle(p_, style.get(), position, size, e); });
    }
    void RemoveStyle(ConstCharacterStyleRef style) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_RemoveStyle(p_, style.get(), e); });
    }
    void ResetAllStyleBuffers() const {
        detail::Call([&](HostExceptionRecord* e) { FM_Text_ResetAllStyleBuffers(p_, e); });
    }
};

// Owns a new empty host text, released through FM_Text_Delete. Each converting constructor first
// delegates to Text(), so the object exists before its Assign runs.
class Text : public detail::Owned<TextRef, HostText, FM_Text_Delete> {
public:
    Text() : Owned(detail::CallForObject([](HostExceptionRecord* e) { return FM_Text_Constructor1(e); })) {}
    // From UTF-8 (or another encoding).
    explicit Text(std::string_view bytes, int32_t encoding = kEncodingUTF8) : Text() {
        Assign(bytes, encoding);
    }
    // Reads up to the terminating zero and then converts as UTF-8.
    explicit Text(const char* utf8) : Text(std::string_view(utf8)) {}
    explicit Text(std::u16string_view units) : Text() { Assign(units); }
    // Reads up to the terminating zero unit.
    explicit Text(const char16_t* units) : Text(std::u16string_view(units)) {}

    // A new text holding a copy of other.
    static Text CopyOf(ConstTextRef other) {
        Text text;
        // SetText with its defaults (0, npos) takes the whole of other, so the new text is a full
        // copy.
        text.SetText(other);
        return text;
    }
};

// DateTime: a date and a time of day; day 1 is 0001-01-01.

class ConstDateTimeRef : public detail::Handle<HostDateTime> {
public:
    // A read-only view of a host date and time, built the same way as ConstTextRef.
    explicit ConstDateTimeRef(const HostDateTime* p) : Handle(p) {}

    int16_t GetYear() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_GetYear(p_, e); });
    }
    int16_t GetMonth() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_GetMonth(p_, e); });
    }
    int16_t GetDay() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_GetDay(p_, e); });
    }
    // Counted from day 1, so 0001-01-02 answers 2.
    int32_t GetDaysSinceEpoch() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_GetDaysSinceEpoch(p_, e); });
    }
    int32_t GetHour() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_GetHour(p_, e); });
    }
    int16_t GetMinute() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_GetMinute(p_, e); });
    }
    int16_t GetSec() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_GetSec(p_, e); });
    }
    int32_t GetUSec() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_GetUSec(p_, e); });
    }
    bool IsLeapYear() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_IsLeapYear(p_, e); });
    }
    // 1 = Sunday.
    int16_t DayOfWeek() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_DayOfWeek(p_, e); });
    }
    int16_t DayOfYear() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_DayOfYear(p_, e); });
    }
    int16_t WeekOfYear() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DateTime_WeekOfYear(p_, e); });
    }
    // The three seconds getters do not answer a value; each writes into the caller's FixPt.
    void GetSeconds(FixPtRef result) const {
        detail::Call([&](HostExceptionRecord* e) { FM_DateTime_GetSeconds(p_, result.get(), e); });
    }
    void GetSecsSinceMidnight(FixPtRef result) const {
        detail::Call([&](HostExceptionRecord* e) { FM_DateTime_GetSecsSinceMidnight(p_, result.get(), e); });
    }
    void GetSecondsSinceEpoch(FixPtRef result) const {
        detail::Call([&](HostExceptionRecord* e) { FM_DateTime_GetSecondsSinceEpoch(p_, result.get(), e); });
    }
    // IsEqual and IsNotEqual compare whole date-time values through the host's own operators.
    bool IsEqual(ConstDateTimeRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_DateTime_operatorEQ(p_, other.get(), e); });
    }
    bool IsNotEqual(ConstDateTimeRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_DateTime_operatorNE(p_, other.get(), e); });
    }
};

// The mutable view of a date and time; as with TextRef, const methods change the host value.
class DateTimeRef : public ConstDateTimeRef {
public:
    explicit DateTimeRef(HostDateTime* p) : ConstDateTimeRef(p) {}
    HostDateTime* get() const { return p_; }

    void Now() const {
        detail::Call([&](HostExceptionRecord* e) { FM_DateTime_Now(p_, e); });
    }
    void SetDate(ConstDateTimeRef date) const {
        detail::Call([&](HostExceptionRecord* e) { FM_DateTime_SetDate(p_, date.get(), e); });
    }
    void SetTime(ConstDateTimeRef time) const {
        detail::Call([&](HostExceptionRecord* e) { FM_DateTime_SetTime(p_, time.get(), e); });
    }
    // The Set...Normalized operations answer the host's status (kHostStatusOutOfRange).
    int16_t SetNormalizedDate(int16_t month, int16_t day, int16_t year) const {
        // This overload takes month, day, year; the FixPt overload below takes year, month, day.
        // Swapping them silently builds another date.
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_DateTime_SetNormalizedDate1(p_, month, day, year, e); });
    }
    int16_t SetNormalizedDate(ConstFixPtRef year, ConstFixPtRef month, ConstFixPtRef day) const {
        return detail::Call([&](HostExceptionRecord* e) {
            return FM_DateTime_SetNormalizedDate2(p_, year.get(), month.get(), day.get(), e);
        });
    }
    // usec defaults to 0, so a call without it sets the time on the whole second.
    int16_t SetNormalizedTime(int64_t hour, int16_t minute, int16_t sec, int32_t usec = 0) const {
        return detail::Call([&](HostExceptionRecord* e) {
            return FM_DateTime_SetNormalizedTime1(p_, hour, minute, sec, usec, e);
        });
    }
    int16_t SetNormalizedTime(ConstFixPtRef hour, ConstFixPtRef minute, ConstFixPtRef sec) const {
        return detail::Call([&](HostExceptionRecord* e) {
            return FM_DateTime_SetNormalizedTime2(p_, hour.get(), minute.get(), sec.get(), e);
        });
    }
    // Takes 64 bits, while GetDaysSinceEpoch answers only 32.
    void SetDaysSinceEpoch(int64_t days) const {
        detail::Call([&](HostExceptionRecord* e) { FM_DateTime_SetDaysSinceEpoch(p_, days, e); });
    }
    void SetSecsSinceMidnight(ConstFixPtRef seconds) const {
        detail::Call([&](HostExceptionRecord* e) { FM_DateTime_SetSecsSinceMidnight(p_, seconds.get(), e); });
    }
    void SetSecondsSinceEpoch(ConstFixPtRef seconds) const {
        detail::Call([&](HostExceptionRecord* e) { FM_DateTime_SetSecondsSinceEpoch(p_, seconds.get(), e); });
    }
};

// Owns a host date and time released through FM_DateTime_Delete; the parsing constructors hand the
// text and an optional locale to the host.
class DateTime : public detail::Owned<DateTimeRef, HostDateTime, FM_DateTime_Delete> {
public:
    // 0001-01-01 00:00:00.
    DateTime()
        : Owned(detail::CallForObject([](HostExceptionRecord* e) { return FM_DateTime_Constructor1(e); })) {}
    // Reads "M/D/YYYY" or "YYYY-MM-DD", optionally with a time "H:MM[:SS[.ffffff]]", or a time alone;
    // throws HostError for a text that is none of these.
    explicit DateTime(std::u16string_view text, ConstLocaleRef locale = ConstLocaleRef(nullptr))
        : Owned(detail::CallForObject([&](HostExceptionRecord* e) {
              // The text goes by pointer and length, so it needs no terminating zero. A null
              // locale is passed to the host as it stands.
              return FM_DateTime_Constructor2(reinterpret_cast<const uint16_t*>(text.data()),
                                              static_cast<uint32_t>(text.size()), locale.get(), e);
          })) {}
    explicit DateTime(ConstTextRef text, ConstLocaleRef locale = ConstLocaleRef(nullptr))
        : Owned(detail::CallForObject([&](HostExceptionRecord* e) {
              // The same parse as above, from a host text rather than a UTF-16 view.
              return FM_DateTime_Constructor3(text.get(), locale.get(), e);
          })) {}
};

} // namespace host
