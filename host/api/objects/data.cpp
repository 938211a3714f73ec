// The FM_ operations of Data.
#include "objects/data.h"

#include "hostapi/fm_api.h"
#include "hostapi/status.h"
#include "objects/boundary.h"
#include "objects/unicode.h"

#include <array>
#include <cstring>

using namespace hostapi::objects;

namespace {

using Kind = HostData::Kind;

// A font's id is its position here: FM_Data_GetFontID answers it and FontName reads it back, so
// reordering or inserting names changes the ids callers hold.
constexpr std::array<const char*, 3> kFonts = {"Helvetica", "Times", "Courier"};

// Number, date and time formatting produce UTF-8; the HostText answers hold UTF-16, so each result
// is converted once here.
HostText TextFromUtf8(const std::string& utf8) {
    HostText text;
    text.Assign(Utf8ToUtf16(utf8));
    return text;
}

Decimal SecondsOf(int64_t microseconds) {
    return *Decimal::FromInteger(microseconds).DividedBy(Decimal::FromInteger(kMicrosecondsPerSecond), 6);
}

// The date and time that a number stands for in the wanted kind; the default value when out of range.
HostDateTime DateTimeFromNumber(const Decimal& number, Kind wanted) {
    // Default-constructed, so any branch that rejects the number answers the default date and time
    // unchanged.
    HostDateTime value;
    // Computed for every kind, although a date never uses it; Truncated drops any fraction smaller
    // than a microsecond.
    const Decimal micro = (number * Decimal::FromInteger(kMicrosecondsPerSecond)).Truncated();
    if (wanted == Kind::Date) {
        // A date reads the number as a day number; a day that IsValidDay refuses falls back to day
        // 1.
        const int32_t days = number.ToInt32();
        value.days = IsValidDay(days) ? days : 1;
    } else if (!micro.IsNegative() && micro.Compare(Decimal::FromInteger(kMaxMicroseconds)) <= 0) {
        // micro is a whole number that the range check has kept between 0 and kMaxMicroseconds, so
        // its decimal string parses as an int64_t.
        const int64_t total = std::stoll(micro.ToString());
        if (wanted == Kind::Time) {
            value.microseconds = total;
        } else if (IsValidDay(total / kMicrosecondsPerDay + 1)) {
            value.days = total / kMicrosecondsPerDay + 1;
            value.microseconds = total % kMicrosecondsPerDay;
        }
    }
    return value;
}

// Keeps the days for Date and TimeStamp and the time of day for Time and TimeStamp; the other
// field keeps its default. This is how reading a timestamp as a date drops its time.
HostDateTime PartOf(const HostDateTime& value, Kind wanted) {
    HostDateTime part;
    if (wanted != Kind::Time) {
        part.days = value.days;
    }
    if (wanted != Kind::Date) {
        part.microseconds = value.microseconds;
    }
    return part;
}

// A boolean is stored as a Number and kNativeInvalid as Empty. Any other value throws, and Clear,
// SetValue and FM_Data_SetAsText call this first so that an unknown type is refused before
// anything changes.
Kind KindOf(int32_t nativeType) {
    switch (nativeType) {
    case kNativeText:
        return Kind::Text;
    case kNativeNumber:
    case kNativeBoolean:
        return Kind::Number;
    case kNativeDate:
        return Kind::Date;
    case kNativeTime:
        return Kind::Time;
    case kNativeTimeStamp:
        return Kind::TimeStamp;
    case kNativeBinary:
        return Kind::Container;
    case kNativeInvalid:
        return Kind::Empty;
    default:
        throw InvalidArgument("unknown native type");
    }
}

// The reverse of KindOf, except that Number always maps to kNativeNumber; ConvertTo sets
// kNativeBoolean itself afterwards.
int32_t NativeTypeOf(Kind kind) {
    switch (kind) {
    case Kind::Text:
        return kNativeText;
    case Kind::Number:
        return kNativeNumber;
    case Kind::Date:
        return kNativeDate;
    case Kind::Time:
        return kNativeTime;
    case Kind::TimeStamp:
        return kNativeTimeStamp;
    case Kind::Container:
        return kNativeBinary;
    case Kind::Empty:
        break;
    }
    return kNativeInvalid;
}

} // namespace

HostText HostData::TextValue() const {
    switch (kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return text;
    case Kind::Number:
        return TextFromUtf8(number.value.ToString());
    case Kind::Date:
        return TextFromUtf8(FormatDate(dateTime));
    case Kind::Time:
        return TextFromUtf8(FormatTime(dateTime));
    case Kind::TimeStamp:
        return TextFromUtf8(FormatTimeStamp(dateTime));
    case Kind::Container:
        // A container without streams is stored by reference, so its text is the reference text
        // that ConvertTo kept in text.
        if (binary.streams.empty()) {
            return text;
        }
        // The file-name stream's bytes are read as UTF-8. An embedded container without one
        // answers an empty text.
        if (const int32_t index = binary.IndexOf(kStreamFileName); index >= 0) {
            const auto& bytes = binary.streams[static_cast<size_t>(index)].bytes;
            HostText name;
            name.Assign(
                Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
            return name;
        }
        return {};
    }
    return {};
}

Decimal HostData::NumberValue() const {
    switch (kind) {
    case Kind::Number:
        return number.value;
    case Kind::Date:
        return Decimal::FromInteger(dateTime.days);
    case Kind::Time:
        return SecondsOf(dateTime.microseconds);
    case Kind::TimeStamp:
        // Seconds since the epoch: day 1 at midnight is 0, and each day adds 86400 seconds.
        return Decimal::FromInteger((dateTime.days - 1) * 86400) + SecondsOf(dateTime.microseconds);
    case Kind::Empty:
        return {};
    case Kind::Text:
    case Kind::Container:
        break;
    }
    // Text and containers go through their text, so "abc12.5x" answers 12.5 and a container
    // answers the digits of its file name or reference text.
    return Decimal::FromDigitsIn(TextValue().units);
}

HostDateTime HostData::DateTimeValue(Kind wanted) const {
    switch (kind) {
    case Kind::Date:
    case Kind::Time:
    case Kind::TimeStamp:
        return PartOf(dateTime, wanted);
    case Kind::Number:
        return DateTimeFromNumber(number.value, wanted);
    case Kind::Text:
    case Kind::Container:
        if (auto parsed = ParseDateTime(TextValue().units)) {
            // A text with only a time gets day 1, and one with only a date gets midnight. PartOf
            // then keeps what the wanted kind needs.
            return PartOf({parsed->days.value_or(1), parsed->microseconds.value_or(0)}, wanted);
        }
        break;
    case Kind::Empty:
        break;
    }
    // An empty value or unreadable text answers the default HostDateTime; the tests read day 1
    // from it.
    return {};
}

bool HostData::IsEmpty() const {
    switch (kind) {
    case Kind::Empty:
        return true;
    case Kind::Text:
        return text.units.empty();
    case Kind::Container:
        // A container is empty only when it has no streams and no reference text. A zero number or
        // any date is never empty.
        return binary.streams.empty() && text.units.empty();
    default:
        return false;
    }
}

void HostData::Clear(int32_t newNativeType) {
    KindOf(newNativeType); // refuses unknown types before anything changes
    // Every value field is reset, so no earlier value is left behind, for instance reference text
    // that TextValue would read for a container. The locale is not touched.
    kind = Kind::Empty;
    text = {};
    number.value = {};
    dateTime = {};
    binary = {};
    nativeType = newNativeType;
}

void HostData::SetText(const HostText& value) {
    // Copied before Clear, because value may be this data's own text and Clear empties it.
    HostText copy = value;
    Clear(kNativeText);
    kind = Kind::Text;
    text = std::move(copy);
}

void HostData::SetNumber(const HostFixPt& value) {
    // Copied before Clear for the same reason, in case value is this data's own number or
    // numberView.
    HostFixPt copy = value;
    Clear(kNativeNumber);
    kind = Kind::Number;
    number = std::move(copy);
}

void HostData::SetDateTime(const HostDateTime& value, Kind newKind) {
    // Taken before Clear, which resets dateTime, in case value is this data's own dateTime or one
    // of the date views.
    const HostDateTime part = PartOf(value, newKind);
    Clear(NativeTypeOf(newKind));
    kind = newKind;
    dateTime = part;
}

void HostData::SetContainer(const HostBinaryData& value, bool forceBinaryNativeType) {
    HostBinaryData copy = value;
    // Read before Clear overwrites nativeType with kNativeBinary. A text that becomes a container
    // keeps kNativeText unless forced.
    const int32_t keptType = nativeType;
    Clear(kNativeBinary);
    kind = Kind::Container;
    binary = std::move(copy);
    if (!forceBinaryNativeType && keptType != kNativeInvalid) {
        nativeType = keptType;
    }
}

bool HostData::ConvertTo(int32_t newNativeType) {
    // Throws for an unknown type before any field changes.
    const Kind target = KindOf(newNativeType);
    switch (target) {
    case Kind::Empty:
        Clear(newNativeType);
        return true;
    case Kind::Text:
        SetText(TextValue());
        break;
    case Kind::Number: {
        // Starts from the stored number so a Number keeps its precision; any other kind has a
        // cleared number and so the default precision.
        HostFixPt value = number;
        value.value = NumberValue();
        if (newNativeType == kNativeBoolean) {
            // Any non-zero number becomes 1, so FixPt(3) stored as a boolean reads back as "1".
            value.value = Decimal::FromInteger(value.value.IsZero() ? 0 : 1);
        }
        SetNumber(value);
        break;
    }
    case Kind::Date:
    case Kind::Time:
    case Kind::TimeStamp:
        // Checked before anything changes: a text that does not parse answers false and leaves the
        // data, including its native type, as it was.
        if ((kind == Kind::Text || kind == Kind::Container) && !ParseDateTime(TextValue().units)) {
            return false;
        }
        SetDateTime(DateTimeValue(target), target);
        break;
    case Kind::Container:
        if (kind != Kind::Container) {
            // Only a non-container changes: its text becomes the reference text of a container
            // without streams, and an existing container is kept whole.
            HostText reference = TextValue();
            Clear(kNativeBinary);
            kind = Kind::Container;
            text = std::move(reference);
        }
        break;
    }
    // Set last because SetText, SetNumber and Clear put their own native type in place; this gives
    // kNativeBoolean, or a container stored by reference, the type that was asked for.
    nativeType = newNativeType;
    return true;
}

namespace hostapi::objects {

const char* FontName(uint16_t font) {
    // Ids past the table answer null, which FM_Data_GetFontInfo turns into false.
    return font < kFonts.size() ? kFonts[font] : nullptr;
}

} // namespace hostapi::objects

namespace {

template <typename Result, typename Body>
Result SetValue(HostData* self, int32_t nativeType, HostExceptionRecord* err, Result fallback, Body&& body) {
    return Guarded(err, fallback, [&] {
        HostData& data = Need(self);
        KindOf(nativeType);
        HostData changed = data;
        body(changed);
        const bool converted = changed.ConvertTo(nativeType);
        data = std::move(changed);
        return converted;
    });
}

void SetDateTimeValue(HostData* self, const HostDateTime* value, Kind kind, int32_t nativeType,
                      HostExceptionRecord* err) {
    // The null check on value runs inside body, so a null value sets error 2 and changes nothing.
    SetValue(self, nativeType, err, false, [&](HostData& data) { data.SetDateTime(Need(value), kind); });
}

} // namespace

HostData* FM_Data_Constructor1(HostExceptionRecord* err) {
    // Out of memory sets code 1 and answers null.
    return Guarded<HostData*>(err, nullptr, [] { return NewObject<HostData>(); });
}

bool FM_Data_IsEmpty(const HostData* self, HostExceptionRecord* err) {
    // A null data counts as empty, with error 2.
    return Query(self, err, true, [](const HostData& d) { return d.IsEmpty(); });
}

bool FM_Data_IsValid(const HostData* self, HostExceptionRecord* err) {
    // A newly constructed data has kNativeInvalid and so is not valid until something sets a type.
    return Query(self, err, false, [](const HostData& d) { return d.nativeType != kNativeInvalid; });
}

bool FM_Data_IsFindRequest(const HostData* self, HostExceptionRecord* err) {
    // False for every non-null data; a null data also answers false, with error 2.
    return Query(self, err, false, [](const HostData&) { return false; });
}

void FM_Data_Clear(HostData* self, int32_t newNativeType, HostExceptionRecord* err) {
    Update(self, err, [&](HostData& d) { d.Clear(newNativeType); });
}

const HostText* FM_Data_GetAsText(const HostData* self, HostExceptionRecord* err) {
    return Query(self, err, static_cast<const HostText*>(nullptr), [](const HostData& d) {
        // Recomputed on every call into the same member, so the address never changes and each
        // call overwrites the text the previous call answered.
        d.textView = d.TextValue();
        return &d.textView;
    });
}

const HostFixPt* FM_Data_GetAsNumber(const HostData* self, HostExceptionRecord* err) {
    return Query(self, err, static_cast<const HostFixPt*>(nullptr), [](const HostData& d) {
        d.numberView.value = d.NumberValue();
        // Only a stored Number carries its own precision; every other kind answers the default
        // precision.
        d.numberView.precision =
            d.kind == HostData::Kind::Number ? d.number.precision : HostFixPt::kDefaultPrecision;
        return &d.numberView;
    });
}

const HostDateTime* FM_Data_GetAsDate(const HostData* self, HostExceptionRecord* err) {
    return Query(self, err, static_cast<const HostDateTime*>(nullptr), [](const HostData& d) {
        // Dates, times and timestamps each have their own view, so asking for one does not
        // overwrite another answer.
        d.dateView = d.DateTimeValue(Kind::Date);
        return &d.dateView;
    });
}

const HostDateTime* FM_Data_GetAsTime(const HostData* self, HostExceptionRecord* err) {
    return Query(self, err, static_cast<const HostDateTime*>(nullptr), [](const HostData& d) {
        d.timeView = d.DateTimeValue(Kind::Time);
        return &d.timeView;
    });
}

const HostDateTime* FM_Data_GetAsTimeStamp(const HostData* self, HostExceptionRecord* err) {
    return Query(self, err, static_cast<const HostDateTime*>(nullptr), [](const HostData& d) {
        d.timeStampView = d.DateTimeValue(Kind::TimeStamp);
        return &d.timeStampView;
    });
}

// True when the data's number is not zero.
bool FM_Data_GetAsBoolean(const HostData* self, HostExceptionRecord* err) {
    // "x1" gives 1 and answers true; "yes" has no digits, gives 0 and answers false.
    return Query(self, err, false, [](const HostData& d) { return !d.NumberValue().IsZero(); });
}

// The container's streams; an empty list for data that is no container.
const HostBinaryData* FM_Data_GetBinaryData(const HostData* self, HostExceptionRecord* err) {
    return Query(self, err, static_cast<const HostBinaryData*>(nullptr),
                 [](const HostData& d) { return &d.binary; });
}

const HostLocale* FM_Data_GetLocale(const HostData* self, HostExceptionRecord* err) {
    return Query(self, err, static_cast<const HostLocale*>(nullptr),
                 [](const HostData& d) { return &d.locale; });
}

int32_t FM_Data_GetNativeType(const HostData* self, HostExceptionRecord* err) {
    return Query(self, err, int32_t{kNativeInvalid}, [](const HostData& d) { return d.nativeType; });
}

// A text that is no date or time, converted to a date, time or timestamp, stays a text.
void FM_Data_ConvertData(HostData* self, int32_t nativeType, HostExceptionRecord* err) {
    // The false answer of ConvertTo is dropped, so no error code reports a text that could not be
    // read.
    Update(self, err, [&](HostData& d) { d.ConvertTo(nativeType); });
}

// Stores the text in the locale (when one is given) and converts it to the native type: kNativeBinary
// makes a container stored by reference whose text is this one. Answers kHostStatusInvalid when a
// date, time or timestamp was asked for and the text is none; the data then holds the text.
int16_t FM_Data_SetAsText(HostData* self, const HostText* textData, const HostLocale* sourceLocale,
                          int32_t nativeType, HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&]() -> int16_t {
        HostData& data = Need(self);
        // The same copy-then-commit order as SetValue, plus the locale.
        KindOf(nativeType);
        HostData changed = data;
        changed.SetText(Need(textData));
        // Without a locale the data keeps the one it had, since neither SetText nor Clear touches
        // it.
        if (sourceLocale != nullptr) {
            changed.locale = *sourceLocale;
        }
        const bool converted = changed.ConvertTo(nativeType);
        // Committed even when the conversion failed, so the data holds the new text with
        // kNativeText, which SetText set.
        data = std::move(changed);
        return converted ? kHostStatusNoError : kHostStatusInvalid;
    });
}

void FM_Data_SetAsNumber(HostData* self, const HostFixPt* numericData, int32_t nativeType,
                         HostExceptionRecord* err) {
    SetValue(self, nativeType, err, false, [&](HostData& data) { data.SetNumber(Need(numericData)); });
}

void FM_Data_SetAsDate(HostData* self, const HostDateTime* dateData, int32_t nativeType,
                       HostExceptionRecord* err) {
    SetDateTimeValue(self, dateData, Kind::Date, nativeType, err);
}

void FM_Data_SetAsTime(HostData* self, const HostDateTime* timeData, int32_t nativeType,
                       HostExceptionRecord* err) {
    SetDateTimeValue(self, timeData, Kind::Time, nativeType, err);
}

void FM_Data_SetAsTimeStamp(HostData* self, const HostDateTime* timeStampData, int32_t nativeType,
                            HostExceptionRecord* err) {
    SetDateTimeValue(self, timeStampData, Kind::TimeStamp, nativeType, err);
}

// dateTimeType is kDateTimeDate, kDateTimeTime or kDateTimeTimeStamp (others set error 2).
void FM_Data_SetDateTime(HostData* self, const HostDateTime* dateTimeData, int32_t dateTimeType,
                         int32_t nativeType, HostExceptionRecord* err) {
    GuardedVoid(err, [&] {
        // SetDateTimeValue guards itself and sets its own error codes, so only an unknown
        // dateTimeType throws out to this GuardedVoid.
        switch (dateTimeType) {
        case kDateTimeDate:
            return SetDateTimeValue(self, dateTimeData, Kind::Date, nativeType, err);
        case kDateTimeTime:
            return SetDateTimeValue(self, dateTimeData, Kind::Time, nativeType, err);
        case kDateTimeTimeStamp:
            return SetDateTimeValue(self, dateTimeData, Kind::TimeStamp, nativeType, err);
        default:
            throw InvalidArgument("unknown date-time type");
        }
    });
}

// The data becomes a container holding a copy of the streams. Its native type becomes kNativeBinary
// when forced or when it had none; otherwise it keeps its native type.
void FM_Data_SetBinaryData(HostData* self, const HostBinaryData* binaryData, bool forceBinaryNativeType,
                           HostExceptionRecord* err) {
    // The null check on binaryData runs inside the body, so a null list sets error 2 and leaves
    // the data as it was.
    Update(self, err, [&](HostData& d) { d.SetContainer(Need(binaryData), forceBinaryNativeType); });
}

void FM_Data_Delete(HostData* self, HostExceptionRecord*) {
    // The error record is not used; a null self is allowed.
    DeleteObject(self);
}

// The id of a font of the fixed table by its name (any case); 0xFFFF for a name not in it.
uint16_t FM_Data_GetFontID(const HostData* self, const HostText* fontName, int16_t, const HostExprEnv*,
                           HostExceptionRecord* err) {
    return Guarded(err, uint16_t{0xFFFF}, [&] {
        // self is only checked for null; the int16_t and environment arguments are not read.
        Need(self);
        const std::u16string& name = Need(fontName).units;
        for (uint16_t id = 0; id < kFonts.size(); ++id) {
            // Compared as UTF-16 without case, so "courier" finds id 2.
            if (CompareIgnoringCase(name, Utf8ToUtf16(kFonts[id])) == 0) {
                return id;
            }
        }
        return uint16_t{0xFFFF};
    });
}

// The name and script (0, Roman) of a font of the fixed table; false for an id not in it.
bool FM_Data_GetFontInfo(const HostData* self, uint16_t font, HostText* fontName, const HostExprEnv*,
                         int32_t* fontScript, HostExceptionRecord* err) {
    return Guarded(err, false, [&] {
        Need(self);
        const char* name = FontName(font);
        // An unknown id answers false before fontName is touched, so even a null fontName sets no
        // error then.
        if (name == nullptr) {
            return false;
        }
        Need(fontName).Assign(Utf8ToUtf16(name));
        // fontScript may be null; a null fontName is error 2.
        if (fontScript != nullptr) {
            *fontScript = 0;
        }
        return true;
    });
}
