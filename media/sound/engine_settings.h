// The engine's settings by tag, for Vell_Get and Vell_Set: the tags (compared in lower case, first match
// wins), the framework's version text and the numbers the settings read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vell::sound {

enum class EngineTag {
    kRecording,
    kFrameworkVersion,
    kReferenceMovieWorkaround, // "lmworkaround"
    kRemoteMediaWorkaround,    // "rfworkaround"
    kPlayStatus,
    kVolume,
    kTempo,
    kBalance,
    kLogLevel,
};

// The tag of Vell_Get's table ("recording", "quicktime-version", "quicktime", "lmworkaround",
// "earlierqtcompatibility", "rfworkaround", "playstatus", "volume", "tempo", "balance"); none else.
std::optional<EngineTag> FindGetTag(std::string_view tag);
// The tag of Vell_Set's table ("lmworkaround", "earlierqtcompatibility", "rfworkaround", "volume",
// "tempo", "balance", "loglevel"); none else.
std::optional<EngineTag> FindSetTag(std::string_view tag);

// "%d%d%d" of the framework version's major, minor and fix nibbles.
std::string FrameworkVersionText();

// A setting as Vell_Get reads it: rounded down to two decimals of the decimal value set (a float's
// error below the hundredth does not take 0.7 down to 0.69).
double SettingForDisplay(float value);

} // namespace vell::sound
