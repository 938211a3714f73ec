/*
 * Plays interleaved 16-bit frames on an ALSA playback device; in a build without ALSA, every call
 * reports that there is no sound hardware. Open configures the PCM handle once and hands it to an
 * AlsaSink that owns it. Write blocks until every whole frame has been accepted, and the
 * destructor drains the handle before closing it.
 */
#include "media/audio/alsa_sink.h"

#include "media/audio/audio_device.h"

#if VELL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace vell::audio {

#if VELL_HAVE_ALSA

namespace {

constexpr unsigned kLatencyMicroseconds = 200000;

// ALSA prints its own complaints to stderr; the caller reports failures itself.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}

} // namespace

bool AlsaCardPresent() {
    snd_lib_error_set_handler(QuietErrors);
    int card = -1;
    // Starting from -1 asks ALSA for the first card, and the index stays negative when there is
    // none.
    return snd_card_next(&card) == 0 && card >= 0;
}

vell::Result<std::unique_ptr<AlsaSink>> AlsaSink::Open(const std::string& device) {
    snd_lib_error_set_handler(QuietErrors);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return vell::Status(vell::err::kNoSoundHardware, "The sound device " + device + " cannot be opened.");
    // The 1 lets ALSA resample, and the latency asks for 200 ms of buffering. On failure the
    // handle is closed here, because no sink owns it yet.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kOutputChannels,
                           kDeviceSampleRate, 1, kLatencyMicroseconds) < 0) {
        snd_pcm_close(pcm);
        return vell::Status(vell::err::kSoundHardwareInsufficient);
    }
    auto sink = std::unique_ptr<AlsaSink>(new AlsaSink());
    sink->pcm_ = pcm;
    return sink;
}

AlsaSink::~AlsaSink() {
    if (pcm_) {
        // Draining first lets the frames already queued finish playing before the handle closes.
        snd_pcm_drain(static_cast<snd_pcm_t*>(pcm_));
        snd_pcm_close(static_cast<snd_pcm_t*>(pcm_));
    }
}

vell::Status AlsaSink::Write(std::span<const int16_t> frames) {
    auto* pcm = static_cast<snd_pcm_t*>(pcm_);
    size_t done = 0;
    // Counts whole frames. writei may accept fewer frames than asked for, so done tracks how many
    // have gone so far.
    const size_t total = frames.size() / kOutputChannels;
    while (done < total) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames.data() + done * kOutputChannels, total - done);
        if (n < 0)
            n = snd_pcm_recover(pcm, int(n), 1);
        if (n < 0)
            return vell::Status(vell::err::kBadSoundChannel, snd_strerror(int(n)));
        done += size_t(n);
    }
    return vell::Status::Ok();
}

#else

bool AlsaCardPresent() {
    return false;
}

vell::Result<std::unique_ptr<AlsaSink>> AlsaSink::Open(const std::string& device) {
    return vell::Status(vell::err::kNoSoundHardware,
                        "There is no ALSA support for the sound device " + device + ".");
}

AlsaSink::~AlsaSink() = default;

vell::Status AlsaSink::Write(std::span<const int16_t>) {
    return vell::Status(vell::err::kNoSoundHardware);
}

#endif

} // namespace vell::audio
