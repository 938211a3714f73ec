// The host's data: one value (text, number, date, time, timestamp or container), its native type
// (HostNativeType) and its locale. The GetAs... conversions answer objects owned by the data, valid
// until the data changes or is deleted.
//
// Conversions, as the host makes them:
// - to text: a number in its shortest decimal form; a date "M/D/YYYY", a time "H:MM:SS[.ffffff]", a
//   timestamp both separated by a blank; a container by reference its reference text, an embedded
//   container the text of its "FNAM" stream ("" without one);
// - to number: from a text its digits, its first decimal point and a minus sign before the first digit
//   ("abc12.5x" is 12.5, no digits 0); a date its day number, a time its seconds since midnight, a
//   timestamp its seconds since the epoch; a boolean is a number that is 0 or 1;
// - to date, time or timestamp: a text read as a date and time (0001-01-01 00:00:00 when it is none);
//   a number as the day number, the seconds since midnight or since the epoch.
#pragma once

#include "objects/binary_data.h"
#include "objects/date_time.h"
#include "objects/fix_pt.h"
#include "objects/small_objects.h"
#include "objects/text.h"

struct HostData {
    enum class Kind { Empty, Text, Number, Date, Time, TimeStamp, Container };

    int32_t nativeType = kNativeInvalid;
    HostLocale locale;
    Kind kind = Kind::Empty;
    HostText text;         // Text; for a Container its text (a file stored by reference)
    HostFixPt number;      // Number
    HostDateTime dateTime; // Date, Time, TimeStamp
    HostBinaryData binary; // Container

    // The answers of GetAs...: owned here so that the pointers handed out stay valid.
    mutable HostText textView;
    mutable HostFixPt numberView;
    mutable HostDateTime dateView;
    mutable HostDateTime timeView;
    mutable HostDateTime timeStampView;

    HostText TextValue() const;
    hostapi::objects::Decimal NumberValue() const;
    HostDateTime DateTimeValue(Kind wanted) const;
    bool IsEmpty() const;

    // Empties the value and gives the data the native type.
    void Clear(int32_t newNativeType);
    void SetText(const HostText& value);
    void SetNumber(const HostFixPt& value);
    // kind is Date, Time or TimeStamp; a date keeps only the day, a time only the time of day.
    void SetDateTime(const HostDateTime& value, Kind kind);
    void SetContainer(const HostBinaryData& value, bool forceBinaryNativeType);
    // Converts the value to the native type; throws InvalidArgument for an unknown type. A text (or a
    // container's text) that is no date or time stays as it is and answers false when a date, time or
    // timestamp is asked for.
    bool ConvertTo(int32_t newNativeType);
};

namespace hostapi::objects {

// The fixed font table of this host: 0 "Helvetica", 1 "Times", 2 "Courier".
const char* FontName(uint16_t font);

} // namespace hostapi::objects
