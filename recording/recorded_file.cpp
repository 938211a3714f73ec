/*
 * Appends input-queue buffers to an audio file and keeps the first write failure. Finish then
 * weighs that failure and the device's to decide whether the file is closed and completed.
 */
#include "recording/recorded_file.h"

namespace vell::recording {

bool RecordedFile::Write(const audio::InputQueue::Buffer& buffer) {
    const audio::AudioStreamDescription& format = file_->DataFormat();
    uint32_t packets = buffer.packetCount;
    // A buffer without a packet count takes it from its bytes: 4096 bytes at 4 bytes per packet
    // gives 1024 packets. A bytesPerPacket of 0 keeps the count at 0.
    if (packets == 0 && format.bytesPerPacket != 0)
        packets = buffer.byteSize / format.bytesPerPacket;
    Status written =
        file_->WritePackets(file_->Packets(), packets, std::span(buffer.data.data(), buffer.byteSize));
    if (written)
        return true;
    int32_t none = err::kNoError;
    // The exchange succeeds only while the slot still holds kNoError, so a later failure never
    // replaces the first.
    writeFailure_.compare_exchange_strong(none, written.code());
    return false;
}

Status RecordedFile::Finish(const Status& deviceFailure) {
    const std::unique_ptr<audio::AudioFile> file = std::move(file_);
    const int32_t failure = WriteFailure();
    // A recording that wrote nothing leaves the target as it was.
    if (failure != err::kNoError && file->Packets() == 0)
        return Status(failure);
    if (!deviceFailure)
        return deviceFailure;
    Status closed = file->Close();
    completed_ = closed.ok();
    if (failure != err::kNoError)
        return Status(failure);
    return closed;
}

} // namespace vell::recording
