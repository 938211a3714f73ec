/*
 * Formats a host value for printing, tells an error text from other results, and picks a
 * container's main stream. Each function wraps the HostData in a host::ConstDataRef. FormatResult
 * lists a binary value's streams and uses the text form otherwise. IsErrorResult parses a "$code:"
 * prefix, and MainStream skips the streams listed in kDescriptiveStreams.
 */
#include "printing.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/fourcc.h"
#include "hostapi/host.h"

namespace vellhost {

namespace {

// Streams that describe the data rather than hold it.
constexpr std::array kDescriptiveStreams = {vell::FourCC("FNAM"), vell::FourCC("SIZE"), vell::FourCC("DPI_"),
                                            vell::FourCC("FORK")};

// Each carriage return becomes a line feed, so a CR LF pair becomes two line ends: "a\r\nb" prints
// as "a\n\nb".
std::string WithLineEnds(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

} // namespace

std::string FormatResult(const HostData* value) {
    host::ConstDataRef data(value);
    // A binary value with no streams leaves `lines` empty and falls through to the text form
    // below.
    if (data.GetNativeType() == kNativeBinary) {
        host::ConstBinaryDataRef binary = data.GetBinaryData();
        std::string lines;
        for (int32_t i = 0; i < binary.GetCount(); ++i)
            lines += (i > 0 ? "\n" : "") + vell::FourCC(binary.GetTypeCode(i)).Text() + " " +
                     std::to_string(binary.GetSize(i));
        if (!lines.empty())
            return lines;
    }
    return WithLineEnds(data.GetAsText().ToUTF8());
}

bool IsErrorResult(const HostData* value) {
    host::ConstDataRef data(value);
    if (data.GetNativeType() != kNativeText)
        return false;
    const std::string text = data.GetAsText().ToUTF8();
    // The shortest text that can pass is three characters: "$", one digit and ":".
    if (text.size() < 3 || text[0] != '$')
        return false;
    long long code = 0;
    // from_chars takes an optional leading "-" but no "+" or spaces, so "$-1:x" counts as an error
    // and "$ 1:x" does not.
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), code);
    // `end` is compared with the text's end before it is dereferenced. "$12" has no colon and
    // fails, and "$0:" parses but has code 0.
    return error == std::errc() && end < text.data() + text.size() && *end == ':' && code != 0;
}

std::optional<std::vector<uint8_t>> MainStream(const HostData* value) {
    // Answers the first stream not in kDescriptiveStreams, or nullopt when there are no streams or
    // all of them are descriptive.
    host::ConstBinaryDataRef binary = host::ConstDataRef(value).GetBinaryData();
    for (int32_t i = 0; i < binary.GetCount(); ++i) {
        const vell::FourCC type(binary.GetTypeCode(i));
        if (std::find(kDescriptiveStreams.begin(), kDescriptiveStreams.end(), type) ==
            kDescriptiveStreams.end())
            return binary.GetBytes(i);
    }
    return std::nullopt;
}

} // namespace vellhost
