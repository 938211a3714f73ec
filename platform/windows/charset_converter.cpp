/*
 * Emulates iconv_open, iconv and iconv_close for conversions between ISO-8859-1, UTF-8 and the
 * UTF-16 forms. A compile-time table pairs source and target names with a converter number and
 * unit sizes; iconv_open looks the names up and hands out a heap IconvHandle that the caller
 * returns to iconv_close. iconv either copies or byte-swaps fixed-size units one at a time, or
 * converts the whole remaining input through UTF-16 units with the code page helpers, writing
 * nothing unless the whole result fits.
 */
#include "platform/windows/charset_converter.h"

#include "platform/windows/code_pages.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace vell::windows {
namespace {

enum Converter : int32_t {
    kCopy = 0,
    kLatin1ToUtf8 = 1,
    kLatin1ToUtf16BE = 2,
    kLatin1ToUtf16 = 3,
    kUtf8ToLatin1 = 4,
    kUtf8ToUtf16 = 5,
    kUtf8ToUtf16BE = 6,
    kUtf16ToLatin1 = 7,
    kUtf16ToUtf8 = 8,
    kSwapUtf16 = 9,
    kUtf16BEToLatin1 = 10,
    kUtf16BEToUtf8 = 11,
};

// One table cell: the target's name, the converter number and the byte sizes of a source and a
// target unit.
struct Target {
    const char* name;
    int32_t converter;
    int32_t sourceUnit;
    int32_t targetUnit;
};

struct Row {
    const char* source;
    std::array<Target, 5> targets;
};

// The conversions by the source's family (rows) and the target's (columns: ISO-8859-1, UTF-8,
// UTF-16BE, UTF-16, UTF-16LE), each {converter, source unit, target unit}.
enum Family { kLatin1, kUtf8, kUtf16, kUtf16BE };
// Indexed by family, then target column: a UTF-16BE source (family 3) to the UTF-16 column (3)
// gives {kSwapUtf16, 2, 2}.
constexpr int32_t kCells[4][5][3] = {
    {{kCopy, 1, 1},
     {kLatin1ToUtf8, 1, 1},
     {kLatin1ToUtf16BE, 1, 2},
     {kLatin1ToUtf16, 1, 2},
     {kLatin1ToUtf16, 1, 2}},
    {{kUtf8ToLatin1, 1, 1},
     {kCopy, 1, 1},
     {kUtf8ToUtf16BE, 1, 2},
     {kUtf8ToUtf16, 1, 2},
     {kUtf8ToUtf16, 1, 2}},
    {{kUtf16ToLatin1, 2, 1}, {kUtf16ToUtf8, 2, 1}, {kSwapUtf16, 2, 2}, {kCopy, 2, 2}, {kCopy, 2, 2}},
    {{kUtf16BEToLatin1, 2, 1}, {kUtf16BEToUtf8, 2, 1}, {kCopy, 2, 2}, {kSwapUtf16, 2, 2}, {kSwapUtf16, 2, 2}},
};

struct Source {
    const char* name;
    Family family;
};
// "UTF-16" and "UTF-16LE" share a family, so as sources they convert alike.
constexpr Source kSources[6] = {{"ISO-8859-1", kLatin1}, {"UTF8", kUtf8},        {"UTF-8", kUtf8},
                                {"UTF-16", kUtf16},      {"UTF-16BE", kUtf16BE}, {"UTF-16LE", kUtf16}};

// Twelve rows: the six sources with the targets' UTF-8 spelled "UTF8", then again spelled "UTF-8".
constexpr std::array<Row, 12> MakeTable() {
    std::array<Row, 12> table{};
    // Row 8 is kSources[2] ("UTF-8") with its UTF-8 target spelled "UTF-8"; row 2 is the same
    // source spelled "UTF8", so every source accepts either spelling.
    for (size_t r = 0; r < table.size(); ++r) {
        const Source& source = kSources[r % 6];
        const char* names[5] = {"ISO-8859-1", r < 6 ? "UTF8" : "UTF-8", "UTF-16BE", "UTF-16", "UTF-16LE"};
        table[r].source = source.name;
        for (size_t t = 0; t < 5; ++t) {
            const int32_t* cell = kCells[source.family][t];
            table[r].targets[t] = Target{names[t], cell[0], cell[1], cell[2]};
        }
    }
    return table;
}

constexpr std::array<Row, 12> kConversionTable = MakeTable();

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // ASCII only: lower-case letters are folded to upper case by subtracting 32.
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// A conversion's result, or the errno of its failure.
struct Converted {
    std::string bytes;
    // Nonzero marks a failure, with bytes left empty.
    int error = 0;
};

Converted Failed(int error) {
    return Converted{{}, error};
}

std::u16string Swapped(std::u16string units) {
    for (char16_t& unit : units)
        unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
    return units;
}

std::string BytesOf(const std::u16string& units) {
    // The units' bytes in memory order, two per unit.
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

// UTF-16 to code-page bytes. Strict: a character without a form in the code page fails (no best fit);
// otherwise the system's own replacement of such characters stands.
Converted FromUnits(const std::u16string& units, uint32_t codePage, bool strict) {
    std::optional<std::string> bytes = UnitsToCodePage(units, codePage, strict);
    return bytes ? Converted{std::move(*bytes)} : Failed(EILSEQ);
}

// The whole input in one step, by the converter's number.
Converted ConvertWhole(int32_t converter, std::string_view input) {
    auto fromCodePage = [&](uint32_t codePage) { return CodePageToUnits(input, codePage); };
    std::optional<std::u16string> units;
    // The first switch decodes by the converter's source side, the second encodes by its target
    // side; a failed decoding is reported as EILSEQ.
    switch (converter) {
    case kLatin1ToUtf8:
    case kLatin1ToUtf16BE:
    case kLatin1ToUtf16:
        units = fromCodePage(kLatin1CodePage);
        break;
    case kUtf8ToLatin1:
    case kUtf8ToUtf16:
    case kUtf8ToUtf16BE:
        units = fromCodePage(kUtf8CodePage);
        break;
    case kUtf16ToLatin1:
    case kUtf16ToUtf8:
        units = UnitsOf(input, false);
        break;
    default: // kUtf16BEToLatin1, kUtf16BEToUtf8
        units = UnitsOf(input, true);
        break;
    }
    if (!units)
        return Failed(EILSEQ);
    switch (converter) {
    case kLatin1ToUtf8:
    case kUtf16ToUtf8:
    case kUtf16BEToUtf8:
        return FromUnits(*units, kUtf8CodePage, false);
    case kLatin1ToUtf16:
    case kUtf8ToUtf16:
        return Converted{BytesOf(*units)};
    case kLatin1ToUtf16BE:
    case kUtf8ToUtf16BE:
        return Converted{BytesOf(Swapped(*units))};
    case kUtf16ToLatin1:
        return FromUnits(*units, kLatin1CodePage, false);
    // Latin-1 output from UTF-8 or UTF-16BE input is strict, while from UTF-16 input it is not.
    default: // kUtf8ToLatin1, kUtf16BEToLatin1
        return FromUnits(*units, kLatin1CodePage, true);
    }
}

size_t Fail(int error) {
    // As in iconv: errno carries the reason and the result is size_t(-1).
    errno = error;
    return static_cast<size_t>(-1);
}

size_t ConvertWholeInput(const IconvHandle& handle, char** input, size_t* inputLeft, char** output,
                         size_t* outputLeft) {
    Converted converted;
    // Allocation failure becomes ENOMEM rather than an exception leaving the call.
    try {
        converted = ConvertWhole(handle.converter, std::string_view(*input, *inputLeft));
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    }
    if (converted.error != 0)
        return Fail(converted.error);
    if (converted.bytes.size() > *outputLeft)
        return Fail(E2BIG); // nothing consumed: the caller may try again with more room
    // All or nothing: either the whole input is consumed and the whole result written, or no
    // pointer moves.
    std::memcpy(*output, converted.bytes.data(), converted.bytes.size());
    *input += *inputLeft;
    *inputLeft = 0;
    *output += converted.bytes.size();
    *outputLeft -= converted.bytes.size();
    // Answers the number of target units written: 6 bytes of UTF-16 output give 3.
    return converted.bytes.size() / static_cast<size_t>(handle.targetUnit);
}

// Same-size units copied, or swapped for UTF-16 and UTF-16BE into each other, one at a time.
size_t ConvertUnits(const IconvHandle& handle, char** input, size_t* inputLeft, char** output,
                    size_t* outputLeft) {
    const size_t sourceUnit = static_cast<size_t>(handle.sourceUnit);
    const size_t targetUnit = static_cast<size_t>(handle.targetUnit);
    size_t converted = 0;
    while (*inputLeft > 0) {
        // Room is checked before input, so E2BIG wins over a trailing half unit. Units already
        // copied stay consumed: 5 bytes of UTF-16 with ample room copy two units, then fail with
        // EINVAL and 1 byte left.
        if (*outputLeft < targetUnit)
            return Fail(E2BIG);
        if (*inputLeft < sourceUnit)
            return Fail(EINVAL);
        // For one-byte units the second byte goes unused, since only targetUnit bytes are written.
        char unit[2] = {(*input)[0], sourceUnit == 2 ? (*input)[1] : '\0'};
        if (handle.converter == kSwapUtf16)
            std::swap(unit[0], unit[1]);
        std::memcpy(*output, unit, targetUnit);
        *input += sourceUnit;
        *inputLeft -= sourceUnit;
        *output += targetUnit;
        *outputLeft -= targetUnit;
        ++converted;
    }
    return converted;
}

} // namespace
} // namespace vell::windows

using vell::windows::IconvHandle;

iconv_t iconv_open(const char* tocode, const char* fromcode) {
    if (tocode != nullptr && fromcode != nullptr) {
        // Source names match in any ASCII case, target names only in the table's exact spelling.
        for (const vell::windows::Row& row : vell::windows::kConversionTable) {
            if (!vell::windows::SameIgnoringCase(row.source, fromcode))
                continue;
            for (const vell::windows::Target& target : row.targets) {
                if (std::strcmp(target.name, tocode) != 0)
                    continue;
                try {
                    // Ownership passes to the caller, who frees the handle with iconv_close.
                    return std::make_unique<IconvHandle>(
                               IconvHandle{target.converter, target.sourceUnit, target.targetUnit, nullptr})
                        .release();
                } catch (const std::bad_alloc&) {
                    errno = ENOMEM;
                    return reinterpret_cast<iconv_t>(-1);
                }
            }
        }
    }
    // Null names and pairs not in the table both fail with EINVAL.
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
}

size_t iconv(iconv_t converter, char** input, size_t* inputLeft, char** output, size_t* outputLeft) {
    if (converter == nullptr)
        return 0;
    auto& handle = *static_cast<IconvHandle*>(converter);
    // A call without input clears the handle's start and converts nothing.
    if (input == nullptr || *input == nullptr) {
        handle.start = nullptr;
        return 0;
    }
    if (handle.start == nullptr)
        handle.start = *input;
    // A converter number outside the enum's range fails with ESRCH.
    if (handle.converter < 0 || handle.converter > vell::windows::kUtf16BEToUtf8)
        return vell::windows::Fail(ESRCH);
    if (handle.converter == vell::windows::kCopy || handle.converter == vell::windows::kSwapUtf16)
        return vell::windows::ConvertUnits(handle, input, inputLeft, output, outputLeft);
    return vell::windows::ConvertWholeInput(handle, input, inputLeft, output, outputLeft);
}

int iconv_close(iconv_t converter) {
    // A null handle answers EINVAL as the return value, and the -1 handle of a failed open is
    // accepted without effect.
    if (converter == nullptr)
        return EINVAL;
    if (converter == reinterpret_cast<iconv_t>(-1))
        return 0;
    std::unique_ptr<IconvHandle> owned(static_cast<IconvHandle*>(converter));
    return 0;
}
