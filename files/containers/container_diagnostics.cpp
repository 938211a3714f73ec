/*
 * Three host handlers that look into the binary container given as their first parameter: one
 * lists the type codes of its streams, one answers a copy with a given type removed, and one shows
 * the start of a stream as text. Each checks its parameter count first and, like every early exit
 * here, ends through Finish, which hands the pending result text to the result and answers 0. The
 * two that answer data of their own instead discard the pending text. The type parameter is read
 * through GetImageTypeParameter, and the file-name stream is shown as its file-name text rather
 * than as its raw bytes.
 */
#include "files/containers/container_diagnostics.h"

#include "core/handlers/parameters.h"
#include "core/handlers/result_text.h"
#include "core/texts/safe_strings.h"
#include "files/containers/container_streams.h"
#include "hostapi/host.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vell::files {
namespace {

constexpr size_t kListingLimit = 594;
constexpr size_t kFileNameLimit = 200;
constexpr uint32_t kDumpLimit = 600;

std::string CutUTF8(const std::string& text, size_t maxBytes) {
    return text.substr(0, Utf8PrefixLength(text.data(), text.size(), maxBytes));
}

int16_t Finish(HostData* result) {
    ReturnResultText(result);
    return 0;
}

// The name comes from GetFNAMData, not from the stream's bytes, and is answered as UTF-8.
std::string FileNameText(host::ConstBinaryDataRef binary) {
    host::Text name;
    binary.GetFNAMData(name);
    return name.ToUTF8();
}

} // namespace

int16_t ListContainerStreams(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    if (!CheckOrReport(CheckParameterCount(parms, 1)))
        return Finish(result);
    host::ConstDataRef container = host::ConstDataVectRef(parms).At(0);
    host::ConstBinaryDataRef binary = container.GetBinaryData();
    const int32_t count = binary.GetCount();
    std::string listing;
    // A non-empty value with no streams, such as text marked binary, is listed as "utxt"; an empty
    // container leaves the listing empty.
    if (count == 0 && !container.IsEmpty())
        listing = "utxt";
    for (int32_t i = 0; i < count; ++i) {
        const FourCC type(binary.GetTypeCode(i));
        // Entries after the first carry the separator in front, so its byte counts toward the
        // limit check below.
        std::string entry = (i > 0 ? "|" : "") + type.Text();
        if (type == kStreamFileName)
            entry += "|" + CutUTF8(FileNameText(binary), kFileNameLimit);
        // The listing stops at the first entry that would pass the limit, so only whole entries
        // appear and later, shorter ones are not tried: at 590 bytes, a "|S123" entry would make
        // 595 and ends the loop.
        if (listing.size() + entry.size() > kListingLimit)
            break;
        listing += entry;
    }
    SetResultText(listing.c_str(), kUTF8Encoding);
    return Finish(result);
}

int16_t RemoveContainerStream(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    if (!CheckOrReport(CheckParameterCount(parms, 2)))
        return Finish(result);
    Result<FourCC> type = GetImageTypeParameter(parms, 1);
    if (!CheckOrReport(type.status()))
        return Finish(result);
    // The container is copied and the copy edited, so the parameter's own value is not changed.
    host::BinaryData copy(host::ConstDataVectRef(parms).At(0).GetBinaryData());
    // Remove answers false when no stream of the type is there; the error text then carries 20400.
    if (!copy.Remove(host::QuadChar(*type))) {
        SetErrorResult(err::kNotInContainer, "The specified media type is not in the container",
                       kNativeEncoding);
        return Finish(result);
    }
    host::DataRef(result).SetBinaryData(copy, true);
    // The answer is the edited binary copy, so the pending result text is dropped rather than
    // returned.
    DiscardResultText();
    return 0;
}

int16_t DumpContainerStream(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    if (!CheckOrReport(CheckParameterCount(parms, 2)))
        return Finish(result);
    Result<FourCC> type = GetImageTypeParameter(parms, 1);
    if (!CheckOrReport(type.status()))
        return Finish(result);
    host::ConstDataRef container = host::ConstDataVectRef(parms).At(0);
    host::ConstBinaryDataRef binary = container.GetBinaryData();
    // Checked before the stream count, so an empty container gives this message whatever type was
    // asked for.
    if (container.IsEmpty()) {
        SetResultText("$$$Empty container", kUTF8Encoding);
        return Finish(result);
    }
    if (binary.GetCount() == 0) {
        // With no streams the value's own text form is shown; a text marked binary comes back
        // unchanged.
        SetResultText(DataToCString(container.get()).c_str(), kUTF8Encoding);
        return Finish(result);
    }
    const int32_t index = binary.GetIndex(host::QuadChar(*type));
    if (index < 0) {
        SetResultText("$$$That stream type is not in the container", kUTF8Encoding);
        return Finish(result);
    }
    // The file name is answered whole, without the 600-byte cut applied to other streams.
    if (*type == kStreamFileName) {
        SetResultText(FileNameText(binary).c_str(), kUTF8Encoding);
        return Finish(result);
    }
    // At most 600 bytes are read; a failed read leaves an empty text rather than an error.
    std::vector<char> bytes(std::min(binary.GetSize(index), kDumpLimit));
    if (!bytes.empty() && binary.GetData(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data()) != 0)
        bytes.clear();
    host::Text text(std::string_view(bytes.data(), Utf8CutLength(bytes.data(), bytes.size())),
                    kEncodingNative);
    host::Locale locale(kLocaleCurrent);
    // The text is set straight on the result, so the pending result text is discarded after it.
    host::DataRef(result).SetAsText(text, locale, kNativeText);
    DiscardResultText();
    return 0;
}

} // namespace vell::files
