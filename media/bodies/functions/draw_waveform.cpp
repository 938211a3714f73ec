// Vell_DrawWaveform: the waveform of one sound track of a sound or movie, all its channels or one, over the
// whole sound or a time range, as a JPEG picture in the result container (the "JPEG" and "SIZE" streams).
// Parameters: the sound, the track (and channel) text, the width and the height, then optionally the start
// and end times and the pen and background colours.
#include "core/handlers/parameters.h"
#include "files/containers/container_streams.h"
#include "hostapi/host.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_parameter.h"
#include "media/movies/waveform.h"
#include "media/movies/waveform_picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace vell::bodies::work {
namespace {

std::string ParameterSentence(uint32_t index, const char* kind) {
    return "Could not get parameter #" + std::to_string(index + 1) + " as " + kind + ".";
}

Result<int32_t> ReadSide(const HostDataVect* parms, uint32_t index) {
    Result<long> side = GetIntegerParameter(parms, index);
    if (!side)
        return Status(side.code(), ParameterSentence(index, "number"));
    // Out of int32's range is out of the picture's range too, which the drawing refuses.
    return int32_t(
        std::clamp<long>(*side, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A time in 16.16 seconds; a negative time counts as 0.
Result<int32_t> ReadTime(const HostDataVect* parms, uint32_t index) {
    Result<ParameterTime> time = GetTimeParameter(parms, index, true);
    if (!time) {
        // The reader's -1 for a malformed time is a wrong parameter.
        const int32_t code = time.code() == err::kUnknownError ? int32_t(err::kParamError) : time.code();
        return Status(code, ParameterSentence(index, "time"));
    }
    return time->negative ? 0 : std::max(time->fixedSeconds, 0);
}

Status ReadColor(const HostDataVect* parms, uint32_t index, movies::Rgb& color) {
    Result<std::array<uint8_t, 3>> read = GetColorParameter(parms, index);
    if (!read)
        return Status(read.code(), ParameterSentence(index, "HTML color"));
    color = *read;
    return Status::Ok();
}

Status SetPictureResult(HostData* result, const movies::WaveformPicture& picture) {
    host::BinaryData binary;
    if (int16_t added = binary.Add(host::QuadChar(files::kStreamJPEG), picture.jpeg); added != 0)
        return Status(added);
    if (int16_t added = binary.Add(host::QuadChar(files::kStreamSize), uint32_t(picture.size.size()),
                                   picture.size.data());
        added != 0)
        return Status(added);
    host::DataRef(result).SetBinaryData(binary, true);
    return Status::Ok();
}

// A failing step answers its code with the step's sentence as the message.
Status DrawWaveform(const HostDataVect* parms, HostData* result) {
    const uint32_t count = ParameterCount(parms);
    if (count < 4)
        return Status(err::kParamError, "This function requires at least 4 parameters.");
    sound::MovieHolder sound;
    Status loaded = GetParameterAsMovie(parms, 0, sound, true);
    if (loaded && sound.Empty())
        loaded = Status(err::kParamError);
    if (!loaded)
        return Status(loaded.code(), ParameterSentence(0, "movie"));

    movies::WaveformRequest request;
    Result<std::string> trackText = GetTextParameter(parms, 1);
    if (!trackText)
        return Status(trackText.code(), ParameterSentence(1, "text"));
    Result<movies::TrackChannel> trackChannel = movies::ParseTrackChannelText(*trackText);
    if (!trackChannel)
        return Status(trackChannel.code(), "Invalid track/channel specified in parameter #2.");
    request.track = trackChannel->track;
    request.channel = trackChannel->channel;

    Result<int32_t> width = ReadSide(parms, 2);
    if (!width)
        return width.status();
    Result<int32_t> height = ReadSide(parms, 3);
    if (!height)
        return height.status();
    request.width = *width;
    request.height = *height;

    int32_t start = 0;
    int32_t end = 0;
    if (count >= 5) {
        Result<int32_t> read = ReadTime(parms, 4);
        if (!read)
            return read.status();
        start = *read;
    }
    if (count >= 6) {
        Result<int32_t> read = ReadTime(parms, 5);
        if (!read)
            return read.status();
        end = *read;
    }
    if (count >= 7)
        VELL_RETURN_IF_ERROR(ReadColor(parms, 6, request.foreground));
    if (count >= 8)
        VELL_RETURN_IF_ERROR(ReadColor(parms, 7, request.background));

    // The drawing's failures carry the sentence of their step.
    VELL_RETURN_IF_ERROR(movies::DrawWaveform(sound.movie(), start, end, request));
    Result<movies::WaveformPicture> picture = movies::ExportPixelBufferAsJpeg(request.pixelBuffer.get());
    request.pixelBuffer.reset();
    Status set = picture ? SetPictureResult(result, *picture) : picture.status();
    if (!set)
        return Status(set.code(), "Failed to put picture into container.");
    return Status::Ok();
}

} // namespace

// Its failures name the code's text before their sentence.
Status Vell_DrawWaveform(ContainerResult result, const HostDataVect* parms) {
    if (Status drawn = DrawWaveform(parms, result.get()); !drawn)
        return AfterCodeText(drawn);
    return Status::Ok();
}

} // namespace vell::bodies::work
