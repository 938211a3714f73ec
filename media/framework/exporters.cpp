/*
 * Implements the built-in sound exporters and the registry that lists them together with the
 * FFmpeg ones. Each exporter checks its settings with Validate, then renders the movie to
 * interleaved 16-bit frames through a Renderer. PCM files are encoded into an OutputFile through
 * PcmFileWriter, and the file is committed only at the end. The movie format goes through
 * WriteSoundMovieFile, which pulls filled blocks from a callback. Settings travel as an atom
 * container of four 32-bit leaves, read back with defaults for absent atoms and with range checks.
 */
#include "media/framework/exporters.h"

#include "base/byte_order.h"
#include "media/framework/atom_container.h"
#include "media/framework/ffmpeg_exporter.h"
#include "media/framework/movie_file.h"
#include "media/framework/output_file.h"
#include "media/framework/pcm_files.h"
#include "media/framework/renderer.h"
#include "media/framework/sound_formats.h"

namespace vell::media {
namespace {

constexpr FourCC kSoundManufacturer("soun");
// Frames per render block. The buffer holds this many frames times the channel count, e.g. 65536
// samples for stereo.
constexpr size_t kBlockFrames = 32768;

bool RateAndChannelsValid(const ExportSettings& s) {
    return s.sampleRate >= 1000 && s.sampleRate <= 192000 && s.channels >= 1 && s.channels <= 8;
}

// Renders the movie block by block as 16-bit frames and hands each block on.
template <class Sink>
Status RenderBlocks(const Movie& movie, const ExportSettings& settings, Sink sink) {
    Result<std::unique_ptr<Renderer>> renderer =
        Renderer::Create(movie, RenderFormat{settings.sampleRate, settings.channels}, 0, movie.Duration());
    if (!renderer)
        return renderer.status();
    std::vector<int16_t> block(kBlockFrames * settings.channels);
    for (;;) {
        Result<size_t> n = (*renderer)->Render(block);
        if (!n)
            return n.status();
        // Zero frames from Render marks the end. Only the frames actually rendered, not the whole
        // block, are passed to the sink.
        if (*n == 0)
            return Status::Ok();
        VELL_RETURN_IF_ERROR(sink(std::span<const int16_t>(block.data(), *n * settings.channels)));
    }
}

// 16-bit samples in the file's byte order and depth.
void EncodePcm(std::span<const int16_t> samples, uint16_t bits, bool bigEndian, bool unsigned8, Bytes& out) {
    const size_t width = bits / 8;
    out.resize(samples.size() * width);
    uint8_t* p = out.data();
    if (bits == 16) {
        StoreSamples16(p, samples.data(), samples.size(), bigEndian);
        return;
    }
    for (int16_t s : samples) {
        // Samples are widened by shifting left, by 8 for 24 bits and by 16 for 32 bits. Example:
        // 0x1234 at 24 bits becomes 0x123400, written 12 34 00 big-endian or 00 34 12
        // little-endian.
        const int32_t v = int32_t(s) << (bits > 16 ? bits - 16 : 0);
        if (bits == 8) {
            *p++ = unsigned8 ? uint8_t((s >> 8) + 128) : uint8_t(s >> 8);
            continue;
        }
        for (size_t i = 0; i < width; ++i) {
            const size_t shift = 8 * (bigEndian ? width - 1 - i : i);
            *p++ = uint8_t(uint32_t(v) >> shift);
        }
    }
}

class PcmExporter final : public Exporter {
public:
    PcmExporter(PcmFileType type, FourCC code, const char* displayName, const char* infoText, const char* ext)
        : type_(type) {
        subtype = code;
        manufacturer = kSoundManufacturer;
        name = displayName;
        info = infoText;
        fileType = code;
        extension = ext;
        mediaTypes = {kSoundMediaType};
    }
    ExportSettings DefaultSettings() const override { return {}; }
    Status Validate(const ExportSettings& s) const override {
        if (!RateAndChannelsValid(s) ||
            (s.bitsPerSample != 8 && s.bitsPerSample != 16 && s.bitsPerSample != 24 && s.bitsPerSample != 32))
            return Status(err::kParamError, "The settings do not suit this format.");
        return Status::Ok();
    }
    Status Export(const Movie& movie, const std::string& path, const ExportSettings& s) const override {
        VELL_RETURN_IF_ERROR(Validate(s));
        // What the format's 32-bit sizes cannot hold is refused before anything is written.
        const uint64_t frames = uint64_t(Rescale(movie.Duration(), movie.timeScale, s.sampleRate));
        // Example: 60 s at 44100 Hz, stereo, 16-bit is 2,646,000 frames times 4 bytes, 10,584,000
        // bytes, which is compared with the format's limit. The 64-bit product cannot wrap for the
        // validated ranges.
        if (frames * s.channels * (s.bitsPerSample / 8) > MaxPcmDataBytes(type_))
            return Status(err::kParamError, "The sound is too long for this file format.");
        OutputFile out;
        VELL_RETURN_IF_ERROR(out.Open(path));
        PcmFileWriter writer(out.fd(), type_,
                             PcmFormat{s.sampleRate, s.channels, s.bitsPerSample, kFormatNone});
        VELL_RETURN_IF_ERROR(writer.Begin());
        // Only WAVE is written little-endian with unsigned 8-bit samples. AIFF and AIFC get
        // big-endian signed samples.
        const bool big = type_ != PcmFileType::kWave;
        Bytes encoded;
        VELL_RETURN_IF_ERROR(RenderBlocks(movie, s, [&](std::span<const int16_t> samples) {
            EncodePcm(samples, s.bitsPerSample, big, !big, encoded);
            return writer.Write(encoded);
        }));
        VELL_RETURN_IF_ERROR(writer.Finish());
        // Commit is reached only after rendering and Finish have succeeded. Any earlier error
        // return skips it.
        return out.Commit();
    }

private:
    PcmFileType type_;
};

// A self-contained movie of 16-bit big-endian samples.
class MovieExporter final : public Exporter {
public:
    MovieExporter() {
        subtype = FourCC("MooV");
        manufacturer = FourCC("appl");
        name = "Movie";
        info = "Export a QuickTime Movie to a self-contained movie";
        fileType = FourCC("MooV");
        extension = "mov";
        mediaTypes = {kSoundMediaType, kVideoMediaType};
    }
    ExportSettings DefaultSettings() const override { return {}; }
    Status Validate(const ExportSettings& s) const override {
        if (!RateAndChannelsValid(s) || s.bitsPerSample != 16)
            return Status(err::kParamError, "The settings do not suit this format.");
        return Status::Ok();
    }
    Status Export(const Movie& movie, const std::string& path, const ExportSettings& s) const override {
        VELL_RETURN_IF_ERROR(Validate(s));
        Result<std::unique_ptr<Renderer>> renderer =
            Renderer::Create(movie, RenderFormat{s.sampleRate, s.channels}, 0, movie.Duration());
        if (!renderer)
            return renderer.status();
        SampleDescription d;
        d.format = kFormatTwos;
        d.channels = s.channels;
        d.sampleSize = 16;
        d.bitsPerChannel = 16;
        d.sampleRate = s.sampleRate;
        d.formatFlags = kFormatFlagIsBigEndian | kFormatFlagIsSignedInteger;
        std::vector<int16_t> samples;
        Bytes encoded;
        return WriteSoundMovieFile(
            path, d, TimeScale(s.sampleRate), [&](std::span<uint8_t> block) -> Result<size_t> {
                // The block is sized in bytes and is cut to whole frames of 16-bit samples.
                // Example: 1000 bytes in stereo gives 250 frames, that is 500 samples.
                samples.resize(block.size() / 2 / s.channels * s.channels);
                Result<size_t> frames = (*renderer)->Render(samples);
                if (!frames)
                    return frames.status();
                EncodePcm(std::span(samples.data(), *frames * s.channels), 16, true, false, encoded);
                std::copy(encoded.begin(), encoded.end(), block.begin());
                // Reports the bytes filled, which is 0 when Render gives no frames.
                return encoded.size();
            });
    }
};

} // namespace

// Example: each leaf is 24 bytes, so the container is 20 + 4 × 24 = 116 bytes whatever the values
// are.
Bytes ExportSettings::ToAtoms() const {
    return WriteAtomContainer({LeafU32(FourCC("srat"), sampleRate), LeafU32(FourCC("chan"), channels),
                               LeafU32(FourCC("ssiz"), bitsPerSample), LeafU32(FourCC("brat"), bitRate)});
}

Result<ExportSettings> ExportSettings::FromAtoms(std::span<const uint8_t> atoms) {
    std::optional<std::vector<Atom>> list = ReadAtomContainer(atoms);
    if (!list)
        return Status(err::kParamError, "The settings are damaged.");
    ExportSettings settings;
    // The four-character literal becomes a code by reading its first four bytes big-endian. A
    // missing atom leaves the default in place, while an atom with other than 4 bytes fails the
    // whole read.
    auto read = [&](const char(&type)[5], uint32_t& value) {
        const Atom* atom = FindAtom(*list, FourCC(LoadBE32(reinterpret_cast<const uint8_t*>(type))));
        if (!atom)
            return true;
        if (atom->data.size() != 4)
            return false;
        value = LoadBE32(atom->data.data());
        return true;
    };
    uint32_t rate = settings.sampleRate, channels = settings.channels, bits = settings.bitsPerSample,
             bitRate = settings.bitRate;
    // These bounds are looser than any exporter's Validate. They keep channels and bits within
    // uint16_t before the narrowing casts below.
    if (!read("srat", rate) || !read("chan", channels) || !read("ssiz", bits) || !read("brat", bitRate) ||
        rate > 1000000 || channels > 64 || bits > 64)
        return Status(err::kParamError, "The settings are damaged.");
    settings.sampleRate = rate;
    settings.channels = uint16_t(channels);
    settings.bitsPerSample = uint16_t(bits);
    settings.bitRate = bitRate;
    return settings;
}

const std::vector<const Exporter*>& Exporters() {
    // Function-local statics build each exporter once, on the first call. The list puts the movie
    // exporter first, then AIFF, AIFC and WAVE, then whatever FfmpegExporters returns.
    static const PcmExporter wave(PcmFileType::kWave, FourCC("WAVE"), "Wave",
                                  "Export a QuickTime Movie to a WAVE file", "wav");
    static const PcmExporter aiff(PcmFileType::kAiff, FourCC("AIFF"), "AIFF",
                                  "Export a QuickTime Movie to an AIFF file", "aif");
    static const PcmExporter aifc(PcmFileType::kAifc, FourCC("AIFC"), "AIFC",
                                  "Export a QuickTime Movie to an AIFC file", "aifc");
    static const MovieExporter movie;
    static const std::vector<const Exporter*> all = [] {
        std::vector<const Exporter*> list{&movie, &aiff, &aifc, &wave};
        for (const Exporter* exporter : FfmpegExporters())
            list.push_back(exporter);
        return list;
    }();
    return all;
}

const Exporter* FindExporter(FourCC subtype, FourCC manufacturer) {
    const Exporter* any = nullptr;
    for (const Exporter* exporter : Exporters()) {
        if (exporter->subtype != subtype)
            continue;
        // An empty manufacturer takes the first exporter of the subtype. Otherwise an exact match
        // wins, and the first exporter of the subtype is kept as the fallback.
        if (manufacturer.empty() || exporter->manufacturer == manufacturer)
            return exporter;
        if (!any)
            any = exporter;
    }
    return any;
}

} // namespace vell::media
