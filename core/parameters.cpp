/*
 * Reads a handler's parameters out of the host's data vector and checks how many there are. Each
 * reader first checks the index with InRange, then converts the host value and answers kParamOK or
 * kParamError. CheckParameterCount and GetImageTypeParameter instead write an error result with
 * SetErrorResult and answer 1. The rest convert host data to strings, cut text at a carriage
 * return and fill container results.
 */
#include "core/parameters.h"

#include "core/result_text.h"
#include "core/safe_strings.h"
#include "core/text_scanning.h"
#include "core/time_text.h"
#include "hostapi/host.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vell {
namespace {

// A null vector counts as empty, so every index is out of range for it.
bool InRange(const HostDataVect* parms, uint32_t index) {
    return parms != nullptr && index < ParameterCount(parms);
}

// Only uppercase letters are accepted; GetColorParameter uppercases the text first so lowercase
// hex passes too.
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

// kAnyParameterCount (65535) accepts any count; otherwise the message goes out with
// kErrorParameterCount, which the tests see as "$20100:...".
int CheckParameterCount(const HostDataVect* parms, uint16_t expected) {
    if (expected == kAnyParameterCount || ParameterCount(parms) == expected)
        return 0;
    char message[40];
    if (expected == 0)
        SafeStrCopy(message, sizeof message, "Requires no parameters");
    else if (expected == 1)
        SafeStrCopy(message, sizeof message, "Requires exactly one parameter");
    else
        SafeStrPrintf(message, sizeof message, "Requires exactly %hd parameters",
                      static_cast<short>(expected));
    SetErrorResult(kErrorParameterCount, message, kNativeEncoding);
    return 1;
}

int GetTextParameter(const HostDataVect* parms, uint32_t index, std::string& text) {
    if (!InRange(parms, index))
        return kParamError;
    text = host::ConstDataVectRef(parms).AtAsText(index).ToUTF8();
    return kParamOK;
}

// Takes the text by value because it lowercases it in place; only whole words match, so "2", "on"
// and the empty text are false, while the number 1, read as the text "1", is true.
bool IsTrueWord(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array kTrueWords = {"1", "true", "yes", "ja", "o", "j", "y"};
    return std::find(kTrueWords.begin(), kTrueWords.end(), text) != kTrueWords.end();
}

int GetBooleanParameter(const HostDataVect* parms, uint32_t index, bool& value) {
    std::string text;
    if (int status = GetTextParameter(parms, index, text); status != kParamOK)
        return status;
    value = IsTrueWord(std::move(text));
    return kParamOK;
}

int GetDoubleParameter(const HostDataVect* parms, uint32_t index, double& value) {
    if (!InRange(parms, index))
        return kParamError;
    value = host::ConstDataVectRef(parms).AtAsNumber(index).AsDouble();
    return kParamOK;
}

int GetFloatParameter(const HostDataVect* parms, uint32_t index, float& value) {
    double number = 0;
    if (int status = GetDoubleParameter(parms, index, number); status != kParamOK)
        return status;
    constexpr double kMax = std::numeric_limits<float>::max();
    // NaN becomes 0 and other values are clamped to ±FLT_MAX before narrowing, so 1e300 becomes
    // the largest float instead of overflowing.
    value = static_cast<float>(std::isnan(number) ? 0.0 : std::clamp(number, -kMax, kMax));
    return kParamOK;
}

int GetIntegerParameter(const HostDataVect* parms, uint32_t index, long& value) {
    if (!InRange(parms, index))
        return kParamError;
    value = host::ConstDataVectRef(parms).AtAsNumber(index).AsLong();
    return kParamOK;
}

int GetColorParameter(const HostDataVect* parms, uint32_t index, uint8_t rgb[3]) {
    if (!InRange(parms, index))
        return kParamError;
    host::ConstDataRef data = host::ConstDataVectRef(parms).At(index);
    // Only text is accepted; a number such as 255 is rejected rather than converted.
    if (data.GetNativeType() != kNativeText)
        return kParamError;
    std::string text = data.GetAsText().ToUTF8();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    size_t pos = 0;
    // Only spaces and carriage returns may surround the code, not tabs or line feeds. For "
    // #ff8000" the pairs FF, 80, 00 give 255, 128, 0.
    while (pos < text.size() && IsBlankOrCR(text[pos]))
        ++pos;
    if (pos >= text.size() || text[pos] != '#')
        return kParamError;
    ++pos;
    uint8_t components[3];
    for (uint8_t& component : components) {
        // pos + 1 must lie inside the text so both digits of a pair exist, which "#FF80" fails on
        // its third pair; rgb is written only after all pairs and the trailing check pass.
        if (pos + 1 >= text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0)
            return kParamError;
        component = static_cast<uint8_t>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1]));
        pos += 2;
    }
    while (pos < text.size() && IsBlankOrCR(text[pos]))
        ++pos;
    if (pos != text.size())
        return kParamError;
    std::copy(std::begin(components), std::end(components), rgb);
    return kParamOK;
}

int GetTimeParameter(const HostDataVect* parms, uint32_t index, bool allowSign, int32_t& fixedSeconds,
                     bool& negative) {
    std::string text;
    if (int status = GetTextParameter(parms, index, text); status != kParamOK)
        return status;
    constexpr size_t kTimeTextLimit = 1023;
    // The text is cut to 1023 bytes, and negative is cleared even when no sign is allowed; the
    // answer is ParseTimeToFixed's status, -1 for a malformed time in the tests.
    if (text.size() > kTimeTextLimit)
        text.resize(kTimeTextLimit);
    const char* position = text.c_str();
    negative = false;
    if (allowSign)
        SkipBlanksReadSign(position, negative);
    return ParseTimeToFixed(fixedSeconds, position);
}

int GetImageTypeParameter(const HostDataVect* parms, uint32_t index, uint32_t& type) {
    if (!InRange(parms, index))
        return kParamError;
    host::ConstDataRef data = host::ConstDataVectRef(parms).At(index);
    // A non-text value or a wrong length produce an error result and 1, unlike an out-of-range
    // index, which answers kParamError without a message.
    if (data.GetNativeType() != kNativeText) {
        SetErrorResult(kErrorImageTypeNotText, "Image type code must be text", kNativeEncoding);
        return 1;
    }
    std::u16string text = data.GetAsText().ToU16();
    if (text.empty()) {
        type = 0;
        return 0;
    }
    // Exactly four units, or four followed by '|': the low byte of each of the first four UTF-16
    // units is shifted in, first unit highest, so "JPEG" and "JPEG|quality=80" both give
    // 0x4A504547, while "JPG" is refused.
    if (text.size() == 4 || (text.size() >= 5 && text[4] == u'|')) {
        type = 0;
        for (size_t i = 0; i < 4; ++i)
            type = (type << 8) | (text[i] & 0xFF);
        return 0;
    }
    SetErrorResult(kErrorImageTypeLength,
                   "Image type code must be exactly 4 characters, empty, or start a list of items",
                   kNativeEncoding);
    return 1;
}

std::string DataToCString(const HostData* data) {
    return host::ConstDataRef(data).GetAsText().ToUTF8();
}

std::u16string DataToUnicode(const HostData* data) {
    return host::ConstDataRef(data).GetAsText().ToU16();
}

void CutAtCR(std::string& text) {
    if (size_t cr = text.find('\r'); cr != std::string::npos)
        text.resize(cr);
}

void ClearContainerResult(HostData* result) {
    host::BinaryData empty;
    host::DataRef(result).SetBinaryData(empty, true);
}

int16_t AddTypedStream(HostBinaryData* binaryData, uint32_t type, uint32_t size, const void* bytes) {
    return host::BinaryDataRef(binaryData).Add(host::QuadChar(type), size, bytes);
}

} // namespace vell
