/*
 * Writes recordings as WAVE, AIFF, AIFC or a one-track movie, chosen by four-character type from
 * the kFileTypes table. AudioFile::Create checks that the format is recordable linear PCM,
 * rewrites its flags and sizes to match how that type stores samples, and passes the result to the
 * row's create function. The PCM types write through an OutputFile and a PcmFileWriter on its
 * descriptor, and movies through a SoundMovieWriter. The base class's WritePackets accepts packets
 * only in order and at their exact byte size before handing the bytes to the subclass's Append.
 * The table's listed rows also give the types offered for recordings.
 */
#include "media/audio/audio_file.h"

#include <optional>

#include "media/audio/audio_device.h"
#include "media/framework/movie_file.h"
#include "media/framework/output_file.h"
#include "media/framework/pcm_files.h"
#include "media/framework/sound_formats.h"

namespace vell::audio {
namespace {

using vell::FourCC;
using vell::Result;
using vell::Status;
namespace err = vell::err;
namespace media = vell::media;

// AIFF, AIFC and movies store signed big-endian samples packed with no padding bits; WAVE uses the
// same flags without big-endian for widths above 8.
constexpr uint32_t kBigEndianSigned =
    kFormatFlagIsBigEndian | kFormatFlagIsSignedInteger | kFormatFlagIsPacked;
constexpr uint32_t kLittleEndianSigned = kFormatFlagIsSignedInteger | kFormatFlagIsPacked;

// WAVE, AIFF and AIFC through our own PCM writer.
class PcmAudioFile final : public AudioFile {
public:
    // The OutputFile is opened first and decides where the bytes go: in place for a locked folder
    // or an empty target, otherwise a file named beside a target that holds data. The writer is
    // then built on that file's descriptor. AIFC carries kFormatNone as its compression type,
    // while WAVE and AIFF get an empty FourCC. The header is kept current before Begin writes it.
    // If Begin fails, the half-made object is dropped without Commit.
    static Result<std::unique_ptr<AudioFile>> Create(const std::string& path, media::PcmFileType type,
                                                     const AudioStreamDescription& format) {
        auto file = std::unique_ptr<PcmAudioFile>(new PcmAudioFile(format));
        VELL_RETURN_IF_ERROR(file->out_.Open(path, media::OutputFile::InLockedFolder::kWriteInPlace,
                                             media::OutputFile::EmptyTarget::kWriteInPlace,
                                             media::OutputFile::TargetWithData::kNamedBeside));
        const media::PcmFormat pcm{uint32_t(format.sampleRate), uint16_t(format.channelsPerFrame),
                                   uint16_t(format.bitsPerChannel),
                                   type == media::PcmFileType::kAifc ? media::kFormatNone : FourCC()};
        file->writer_.emplace(file->out_.fd(), type, pcm);
        file->writer_->KeepHeaderCurrent();
        VELL_RETURN_IF_ERROR(file->writer_->Begin());
        return std::unique_ptr<AudioFile>(std::move(file));
    }

    // Finish runs and the writer is released even when Finish fails, so a second Close or a later
    // Append gets kDataNotOpenForWrite. Commit, which puts the file at the path, runs only after a
    // successful Finish.
    Status Close() override {
        if (!writer_)
            return Status(err::kDataNotOpenForWrite);
        Status finished = writer_->Finish();
        writer_.reset();
        VELL_RETURN_IF_ERROR(finished);
        return out_.Commit();
    }

protected:
    Status Append(std::span<const uint8_t> bytes) override {
        if (!writer_)
            return Status(err::kDataNotOpenForWrite);
        return writer_->Write(bytes);
    }

private:
    explicit PcmAudioFile(const AudioStreamDescription& format) : AudioFile(format) {}

    // out_ is declared before writer_, so writer_ is destroyed first, while the descriptor it
    // writes to is still open.
    media::OutputFile out_;
    std::optional<media::PcmFileWriter> writer_;
};

// A movie of one sound track, as the older recorder writes it.
class MovieAudioFile final : public AudioFile {
public:
    // Up to 16 bits, 8 included, is stored as 'twos', 24 as In24, and anything else as In32. All
    // are big-endian signed, matching BigEndianFlags, and the time scale equals the sample rate.
    // The OutputFile options mirror the PCM path so that both handle targets the same way.
    static Result<std::unique_ptr<AudioFile>> Create(const std::string& path,
                                                     const AudioStreamDescription& format) {
        auto file = std::unique_ptr<MovieAudioFile>(new MovieAudioFile(format));
        media::SampleDescription description;
        const uint32_t bits = format.bitsPerChannel;
        description.format = bits <= 16   ? media::kFormatTwos
                             : bits == 24 ? media::kFormatIn24
                                          : media::kFormatIn32;
        description.channels = uint16_t(format.channelsPerFrame);
        description.sampleSize = uint16_t(bits);
        description.bitsPerChannel = bits;
        description.sampleRate = format.sampleRate;
        description.formatFlags = media::kFormatFlagIsBigEndian | media::kFormatFlagIsSignedInteger;
        media::SoundMovieOptions options;
        options.locked = media::OutputFile::InLockedFolder::kWriteInPlace;
        options.empty = media::OutputFile::EmptyTarget::kWriteInPlace;
        options.withData = media::OutputFile::TargetWithData::kNamedBeside;
        options.headerCurrent = true;
        VELL_RETURN_IF_ERROR(
            file->writer_.Open(path, description, media::TimeScale(format.sampleRate), options));
        return std::unique_ptr<AudioFile>(std::move(file));
    }

    Status Close() override { return writer_.Finish(); }

protected:
    Status Append(std::span<const uint8_t> bytes) override { return writer_.Append(bytes); }

private:
    explicit MovieAudioFile(const AudioStreamDescription& format) : AudioFile(format) {}

    media::SoundMovieWriter writer_;
};

// One row per writable type. `flags` gives the stored sample layout for a width, and `create`
// builds the writer from the already adjusted description.
struct FileTypeRow {
    FourCC type;
    const char* name;
    bool listed; // offered for recordings (the movie format is the older recorder's own)
    // How the type stores linear PCM of `bits` bits.
    uint32_t (*flags)(uint32_t bits);
    Result<std::unique_ptr<AudioFile>> (*create)(const std::string& path,
                                                 const AudioStreamDescription& format);
};

// 8-bit WAVE is unsigned, so it gets only the packed flag; 16, 24 and 32 bits are signed
// little-endian.
uint32_t WaveFlags(uint32_t bits) {
    return bits == 8 ? kFormatFlagIsPacked : kLittleEndianSigned;
}

// The big-endian types store every width the same way, so the width is ignored.
uint32_t BigEndianFlags(uint32_t) {
    return kBigEndianSigned;
}

// Fixing the file type as a template argument turns each PCM type into a plain function that fits
// the row's `create` pointer.
template <media::PcmFileType type>
Result<std::unique_ptr<AudioFile>> CreatePcm(const std::string& path, const AudioStreamDescription& format) {
    return PcmAudioFile::Create(path, type, format);
}

// The order of the rows is the order WritableAudioFileTypes lists them. The movie row has listed
// set to false, so it can be created but is not offered.
constexpr FileTypeRow kFileTypes[] = {
    {kWAVEFileType, "WAVE", true, WaveFlags, CreatePcm<media::PcmFileType::kWave>},
    {kAIFFFileType, "AIFF", true, BigEndianFlags, CreatePcm<media::PcmFileType::kAiff>},
    {kAIFCFileType, "AIFC", true, BigEndianFlags, CreatePcm<media::PcmFileType::kAifc>},
    {kMovieFileType, "QuickTime Movie", false, BigEndianFlags, MovieAudioFile::Create},
};

} // namespace

// The format is checked only after the type matches, so an unknown type reports
// kBadSoundFileFormat even with a bad format. One frame per packet makes a packet a frame. Stereo
// 24-bit gives 2 × 24 / 8 = 6 bytes per frame and per packet.
Result<std::unique_ptr<AudioFile>> AudioFile::Create(const std::string& path, FourCC fileType,
                                                     const AudioStreamDescription& format) {
    for (const FileTypeRow& row : kFileTypes) {
        if (row.type != fileType)
            continue;
        if (!IsRecordableLinearPcm(format))
            return Status(err::kBadSoundFormat, "The file type cannot hold this data format.");
        AudioStreamDescription stored = format;
        stored.formatFlags = row.flags(format.bitsPerChannel);
        stored.framesPerPacket = 1;
        stored.bytesPerFrame = format.channelsPerFrame * format.bitsPerChannel / 8;
        stored.bytesPerPacket = stored.bytesPerFrame;
        stored.reserved = 0;
        return row.create(path, stored);
    }
    return Status(err::kBadSoundFileFormat, "The audio system cannot write this file type.");
}

// After 2 packets, the next call must start at packet 2. The byte count is multiplied in 64 bits
// so that a large `packets` cannot wrap. The count advances only after Append succeeds, so a
// failed write can be retried at the same packet.
Status AudioFile::WritePackets(int64_t startingPacket, uint32_t packets, std::span<const uint8_t> bytes) {
    if (startingPacket != packets_ || bytes.size() != uint64_t(packets) * format_.bytesPerPacket)
        return Status(err::kParamError);
    VELL_RETURN_IF_ERROR(Append(bytes));
    packets_ += packets;
    return Status::Ok();
}

// The list is built once, on first call, by a static local initialized from the table's listed
// rows.
const std::vector<AudioFileTypeInfo>& WritableAudioFileTypes() {
    static const std::vector<AudioFileTypeInfo> types = [] {
        std::vector<AudioFileTypeInfo> listed;
        for (const FileTypeRow& row : kFileTypes) {
            if (row.listed)
                listed.push_back({row.type, row.name, {kLinearPCMFormat}});
        }
        return listed;
    }();
    return types;
}

std::vector<FourCC> EncodableFormats() {
    return {kLinearPCMFormat};
}

std::string FormatName(FourCC format) {
    return format == kLinearPCMFormat ? "Linear PCM" : "";
}

} // namespace vell::audio
