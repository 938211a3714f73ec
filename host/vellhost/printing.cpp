#include "printing.h"

#include <algorithm>
#include <array>

#include "hostapi/host.h"

namespace vellhost {

namespace {

// Streams that describe the data rather than hold it.
constexpr std::array<uint32_t, 4> kDescriptiveStreams = {0x464E414D /* FNAM */, 0x53495A45 /* SIZE */,
                                                         0x4450495F /* DPI_ */, 0x464F524B /* FORK */};

std::string FourChars(uint32_t code) {
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
            static_cast<char>(code)};
}

std::string WithLineEnds(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

} // namespace

std::string FormatResult(const HostData* value) {
    host::ConstDataRef data(value);
    if (data.GetNativeType() == kNativeBinary) {
        host::ConstBinaryDataRef binary = data.GetBinaryData();
        std::string lines;
        for (int32_t i = 0; i < binary.GetCount(); ++i)
            lines += (i > 0 ? "\n" : "") + FourChars(binary.GetTypeCode(i)) + " " +
                     std::to_string(binary.GetSize(i));
        if (!lines.empty())
            return lines;
    }
    return WithLineEnds(data.GetAsText().ToUTF8());
}

std::optional<std::vector<uint8_t>> MainStream(const HostData* value) {
    host::ConstBinaryDataRef binary = host::ConstDataRef(value).GetBinaryData();
    for (int32_t i = 0; i < binary.GetCount(); ++i) {
        uint32_t type = binary.GetTypeCode(i);
        if (std::find(kDescriptiveStreams.begin(), kDescriptiveStreams.end(), type) ==
            kDescriptiveStreams.end())
            return binary.GetBytes(i);
    }
    return std::nullopt;
}

} // namespace vellhost
