// The audio system's input devices as the recording engine sees them. The device layer supplies them;
// the engine lists them, asks for the default input device, finds a device by its UID (a stable text
// that names it) and reads a device's name.
#pragma once

#include "base/status.h"
#include "media/audio/audio_device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vell::recording {

class IInputDevices {
public:
    virtual ~IInputDevices() = default;

    // The UID of the system's default input device; a platform status when there is none.
    virtual Result<std::string> DefaultInputDeviceUID() const = 0;
    // The number (not 0) of the device whose UID is `uid`, compared exactly; 0 when no device has it.
    virtual Result<uint32_t> DeviceForUID(std::string_view uid) const = 0;
    // The device's name, UTF-8; a platform status for a device that is not there.
    virtual Result<std::string> DeviceName(uint32_t device) const = 0;
    // The devices that record, in the system's order (device n is the n-th, from 1).
    virtual Result<std::vector<audio::InputDeviceInfo>> Devices() const = 0;
};

// The input devices of the device layer (platform/audio), by the settings of the environment.
std::shared_ptr<const IInputDevices> DeviceLayerInputDevices();

// The input devices the engine uses: the installed ones, else none at all (no default device,
// err::kNoRecordingChannel).
std::shared_ptr<const IInputDevices> InputDevices();
// Installs the process's input devices (null: none) and answers the ones installed before.
std::shared_ptr<const IInputDevices> InstallInputDevices(std::shared_ptr<const IInputDevices> devices);

// The look-ups in the engine's statuses, platform statuses mapped (MapPlatformStatus).
// *uid := the default input device's UID.
int32_t DefaultInputDeviceUID(std::string* uid);
// *device := the device for a UID: a null UID answers err::kComInvalidArgument, no such device
// err::kComFail.
int32_t DeviceIDForUID(const char* uid, uint32_t* device);
// *name := the device's name: device 0 answers err::kComInvalidArgument.
int32_t DeviceNameForID(uint32_t device, std::string* name);

} // namespace vell::recording
