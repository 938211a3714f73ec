/*
 * Adds a large stream to a host binary data by sending the caller's sealed memory file through the
 * link instead of its bytes, and fetches a large stream back as a sealed file. AddSealedFileStream
 * checks that the file can travel as itself, sends a duplicate of it in the Add request, and
 * releases the caller's mapping and descriptor only when the host accepts. FetchSealedFile asks
 * for the stream's size first, requests the data only when it is over the inline limit, and hands
 * the caller a new descriptor of the sealed file that came back.
 */
#include "agent/proxy/sealed_files.h"

#include "agent/proxy/host_api_channel.h"
#include "agent/proxy/proxy_runtime.h"
#include "agentlink/messages/hostapi_messages.h"
#include "agentlink/transport.h"
#include "base/io.h"
#include "base/large_buffer.h"
#include "base/unique_fd.h"
#include "hostapi/status.h"

namespace vell::proxy {

std::optional<int16_t> AddSealedFileStream(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize, int32_t file,
                                           HostExceptionRecord* err) {
    // The file mapped once more as the link's block of it, which checks its seals and size; the request
    // sends the file itself.
    agentlink::Block whole;
    // Any of these declines with the caller's block and file untouched: a block that is not the
    // whole file, a stream small enough to go inline, a file that does not map as a sealed block,
    // or a block not backed by a sealed file. Only a duplicate is mapped, so the caller's
    // descriptor never changes owner here.
    if (amount != blockSize || amount <= agentlink::kMaxInlineBlockBytes ||
        !agentlink::MapSealedBlock(UniqueFd(DuplicateDescriptor(file)), amount, whole) ||
        whole.SealedFile() < 0)
        return std::nullopt;
    int16_t answer = 0;
    HostExceptionRecord record{kHostErrorVersion, kHostErrorNone};
    const int32_t status = agentlink::HostApi_BinaryData_Add(
        agentlink::HostApiChannel(), HandleOf(self), HandleOf(dataType), std::move(whole), &answer, &record);
    if (status != 0) {
        ReportFailure(err, status);
        return int16_t{};
    }
    ReportReply(err, record);
    // Only a zero answer with a clean record releases the caller's block and file, and the
    // UniqueFd closes the file as it goes out of scope; on any other outcome both stay the
    // caller's.
    if (answer == 0 && record.code == kHostErrorNone) {
        LargeBuffer::AdoptMapped(block, static_cast<size_t>(blockSize)); // unmapped at once
        UniqueFd closed(file);
    }
    return answer;
}

int16_t FetchSealedFile(const HostBinaryData* self, int32_t index, int32_t* file, HostExceptionRecord* err) {
    // With nowhere to put a descriptor, the call fails as Invalid but err is reset to success.
    if (file == nullptr) {
        ReportSuccess(err);
        return kHostStatusInvalid;
    }
    *file = -1;
    agentlink::IRequestChannel& channel = agentlink::HostApiChannel();
    HostExceptionRecord record{kHostErrorVersion, kHostErrorNone};
    uint32_t size = 0;
    if (const int32_t status =
            agentlink::HostApi_BinaryData_GetSize(channel, HandleOf(self), index, &size, &record);
        status != 0 || record.code != kHostErrorNone) {
        status != 0 ? ReportFailure(err, status) : ReportReply(err, record);
        return kHostStatusInvalid;
    }
    // Nothing is asked of a small stream: the answer still says whether the stream is there.
    const uint32_t amount = size > agentlink::kMaxInlineBlockBytes ? size : 0;
    int16_t answer = 0;
    agentlink::Block whole;
    // With an amount of 0 no bytes are asked for. For example, a stream exactly at
    // kMaxInlineBlockBytes gives amount 0, and the answer only says whether the stream exists.
    const int32_t status = agentlink::HostApi_BinaryData_GetData(channel, HandleOf(self), index, 0, amount,
                                                                 &answer, &whole, &record);
    if (status != 0) {
        ReportFailure(err, status);
        return kHostStatusInvalid;
    }
    ReportReply(err, record);
    // An error in the record with a zero answer still counts as Invalid.
    if (answer != 0 || record.code != kHostErrorNone)
        return answer != 0 ? answer : int16_t{kHostStatusInvalid};
    // Missing covers a small stream and a large one that did not come as a sealed file.
    if (amount == 0 || whole.SealedFile() < 0)
        return kHostStatusMissing;
    *file = DuplicateDescriptor(whole.SealedFile());
    // The caller gets a descriptor of its own, separate from the one held by `whole`.
    return *file >= 0 ? kHostStatusNoError : kHostStatusInvalid;
}

} // namespace vell::proxy
