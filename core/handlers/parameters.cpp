/*
 * These are the parameter readers and the count check behind the handler contract. Each reader
 * first checks the index with InRange, then converts through the host's data accessors and reports
 * failure as a Status rather than a value. Text-based readers (boolean, time) build on
 * GetTextParameter, and the float reader builds on the double reader. The remaining helpers
 * convert host data to strings and write container results.
 */
#include "core/handlers/parameters.h"

#include "core/handlers/result_text.h"
#include "core/texts/safe_strings.h"
#include "core/texts/text_scanning.h"
#include "core/texts/time_text.h"
#include "hostapi/host.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vell {
namespace {

// A null vector counts as zero parameters, so any index is out of range.
bool InRange(const HostDataVect* parms, uint32_t index) {
    return parms != nullptr && index < ParameterCount(parms);
}

// Only upper-case digits are recognised; GetColorParameter upper-cases the text first.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsBlankOrCR(char c) {
    return c == ' ' || c == '\r';
}

} // namespace

uint32_t ParameterCount(const HostDataVect* parms) {
    return parms != nullptr ? host::ConstDataVectRef(parms).Size() : 0;
}

Status CheckParameterCount(const HostDataVect* parms, uint16_t expected) {
    // kAnyParameterCount (65535) turns the check off.
    if (expected == kAnyParameterCount || ParameterCount(parms) == expected)
        return Status::Ok();
    // Large enough for the longest of the three messages, including a five-digit count.
    char message[40];
    if (expected == 0)
        (void)SafeStrCopy(message, sizeof message, "Requires no parameters");
    else if (expected == 1)
        (void)SafeStrCopy(message, sizeof message, "Requires exactly one parameter");
    else
        (void)SafeStrPrintf(message, sizeof message, "Requires exactly %hd parameters",
                            static_cast<short>(expected));
    return Status(err::kParameterCount, message);
}

Result<std::string> GetTextParameter(const HostDataVect* parms, uint32_t index) {
    if (!InRange(parms, index))
        return err::kParamError;
    return host::ConstDataVectRef(parms).AtAsText(index).ToUTF8();
}

// Taken by value so the lower-casing works on a copy. Only whole words match, so "yes " with a
// trailing blank is false.
bool IsTrueWord(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array kTrueWords = {"1", "true", "yes", "ja", "o", "j", "y"};
    return std::find(kTrueWords.begin(), kTrueWords.end(), text) != kTrueWords.end();
}

Result<bool> GetBooleanParameter(const HostDataVect* parms, uint32_t index) {
    Result<std::string> text = GetTextParameter(parms, index);
    if (!text.ok())
        return text.status();
    return IsTrueWord(std::move(text).value());
}

Result<bool> GetHostBooleanParameter(const HostDataVect* parms, uint32_t index) {
    if (!InRange(parms, index))
        return Status(err::kParamError);
    return host::ConstDataVectRef(parms).AtAsBoolean(index);
}

Result<double> GetDoubleParameter(const HostDataVect* parms, uint32_t index) {
    if (!InRange(parms, index))
        return Status(err::kParamError);
    return host::ConstDataVectRef(parms).AtAsNumber(index).AsDouble();
}

Result<float> GetFloatParameter(const HostDataVect* parms, uint32_t index) {
    Result<double> number = GetDoubleParameter(parms, index);
    if (!number.ok())
        return number.status();
    constexpr double kMax = std::numeric_limits<float>::max();
    // NaN becomes 0, and values beyond float's range clamp so the cast stays defined; 1e40 becomes
    // about 3.4e38.
    return static_cast<float>(std::isnan(*number) ? 0.0 : std::clamp(*number, -kMax, kMax));
}

Result<long> GetIntegerParameter(const HostDataVect* parms, uint32_t index) {
    if (!InRange(parms, index))
        return Status(err::kParamError);
    return host::ConstDataVectRef(parms).AtAsNumber(index).AsLong();
}

Result<std::array<uint8_t, 3>> GetColorParameter(const HostDataVect* parms, uint32_t index) {
    if (!InRange(parms, index))
        return err::kParamError;
    host::ConstDataRef data = host::ConstDataVectRef(parms).At(index);
    // Only a parameter whose native type is text qualifies; a number fails here.
    if (data.GetNativeType() != kNativeText)
        return err::kParamError;
    std::string text = data.GetAsText().ToUTF8();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    // Example: "  #ff8000\r" becomes "#FF8000" after skipping blanks, giving red 255, green 128
    // and blue 0.
    size_t pos = 0;
    while (pos < text.size() && IsBlankOrCR(text[pos]))
        ++pos;
    if (pos >= text.size() || text[pos] != '#')
        return err::kParamError;
    ++pos;
    std::array<uint8_t, 3> rgb{};
    for (uint8_t& component : rgb) {
        // Each component needs two hex digits, so a short text such as "#FF80" fails on the third.
        if (pos + 1 >= text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0)
            return err::kParamError;
        component = static_cast<uint8_t>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1]));
        pos += 2;
    }
    while (pos < text.size() && IsBlankOrCR(text[pos]))
        ++pos;
    // Anything after the blanks, as in "#FF8000FF", fails.
    if (pos != text.size())
        return err::kParamError;
    return rgb;
}

Result<ParameterTime> GetTimeParameter(const HostDataVect* parms, uint32_t index, bool allowSign) {
    Result<std::string> text = GetTextParameter(parms, index);
    if (!text.ok())
        return text.status();
    constexpr size_t kTimeTextLimit = 1023;
    // The text is capped at 1023 characters before parsing.
    if (text->size() > kTimeTextLimit)
        text->resize(kTimeTextLimit);
    const char* position = text->c_str();
    ParameterTime time;
    // The sign is consumed only when allowed; otherwise a "-" reaches the time parser.
    if (allowSign)
        SkipBlanksReadSign(position, time.negative);
    if (Status status = ParseTimeToFixed(time.fixedSeconds, position); !status.ok())
        return status;
    return time;
}

Result<FourCC> GetImageTypeParameter(const HostDataVect* parms, uint32_t index) {
    if (!InRange(parms, index))
        return err::kParamError;
    host::ConstDataRef data = host::ConstDataVectRef(parms).At(index);
    if (data.GetNativeType() != kNativeText)
        return Status(err::kNotText, "Image type code must be text");
    std::u16string text = data.GetAsText().ToU16();
    // The empty text answers a default FourCC rather than a failure.
    if (text.empty())
        return FourCC();
    // Either exactly four units, or four followed by '|' as the start of a list. The low byte of
    // each unit is packed first-to-high, so "ABCD" gives 0x41424344.
    if (text.size() == 4 || (text.size() >= 5 && text[4] == u'|')) {
        uint32_t type = 0;
        for (size_t i = 0; i < 4; ++i)
            type = (type << 8) | (text[i] & 0xFF);
        return FourCC(type);
    }
    return Status(err::kImageTypeLength,
                  "Image type code must be exactly 4 characters, empty, or start a list of items");
}

std::string DataToCString(const HostData* data) {
    return host::ConstDataRef(data).GetAsText().ToUTF8();
}

std::u16string DataToUnicode(const HostData* data) {
    return host::ConstDataRef(data).GetAsText().ToU16();
}

void CutAtCR(std::string& text) {
    // Cuts at the first carriage return; a text without one is left whole.
    if (size_t cr = text.find('\r'); cr != std::string::npos)
        text.resize(cr);
}

void ClearContainerResult(HostData* result) {
    // Replaces whatever the result held with an empty container.
    host::BinaryData empty;
    host::DataRef(result).SetBinaryData(empty, true);
}

int16_t AddTypedStream(HostBinaryData* binaryData, FourCC type, uint32_t size, const void* bytes) {
    return host::BinaryDataRef(binaryData).Add(host::QuadChar(type.value()), size, bytes);
}

} // namespace vell
