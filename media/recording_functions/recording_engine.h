// The recording engine's parts that live in the media engine, put in place for the process: the device
// layer's input devices, the recorders of current and older systems, and the settings dialog; and the
// process's recorder, held while the engine runs.
#pragma once

#include <cstdint>

namespace vell::recording::functions {

// Installs the parts and makes the process's recorder (the system version chooses which), keeping a
// reference to it until StopRecordingEngine. Answers how making the recorder went; without one the
// recording functions make it when they first need it.
int32_t StartRecordingEngine();
// Gives the reference back: the recorder goes (a recording that runs is finished) once nothing else
// holds it.
void StopRecordingEngine();

} // namespace vell::recording::functions
