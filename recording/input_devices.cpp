/*
 * Keeps the process's installed device source in one function-local shared pointer, which has no
 * devices until something is installed, and answers the engine's look-ups through it. The
 * device-layer source lists the devices afresh from the environment's settings on every question.
 * It numbers them from 1 in list order, leaving 0 to mean no such device. The three free look-ups
 * check their pointers, map a platform failure with MapPlatformStatus, and answer kMappedNoError
 * on success.
 */
#include "recording/input_devices.h"

#include "recording/engine_status.h"

#include <utility>

namespace vell::recording {
namespace {

// Used whenever no source is installed: it has no default device and no names, but gives an empty
// list and number 0 for every UID, so DeviceIDForUID answers err::kComFail.
class NoInputDevices final : public IInputDevices {
public:
    Result<std::string> DefaultInputDeviceUID() const override { return Status(err::kNoRecordingChannel); }
    Result<uint32_t> DeviceForUID(std::string_view) const override { return uint32_t(0); }
    Result<std::string> DeviceName(uint32_t) const override { return Status(err::kNoRecordingChannel); }
    Result<std::vector<audio::InputDeviceInfo>> Devices() const override {
        return std::vector<audio::InputDeviceInfo>{};
    }
};

class DeviceLayerDevices final : public IInputDevices {
public:
    Result<std::string> DefaultInputDeviceUID() const override {
        Result<std::vector<audio::InputDeviceInfo>> devices = Devices();
        if (!devices)
            return devices.status();
        return devices->front().uid;
    }
    Result<uint32_t> DeviceForUID(std::string_view uid) const override {
        Result<std::vector<audio::InputDeviceInfo>> devices = Devices();
        if (!devices)
            return devices.status();
        // A UID found at index i is device i + 1; for example, the first device in the list is
        // device 1.
        for (size_t i = 0; i < devices->size(); ++i) {
            if ((*devices)[i].uid == uid)
                return uint32_t(i + 1);
        }
        return uint32_t(0);
    }
    Result<std::string> DeviceName(uint32_t device) const override {
        Result<std::vector<audio::InputDeviceInfo>> devices = Devices();
        if (!devices)
            return devices.status();
        // Device 0 and numbers past the end of the list are refused with a parameter error.
        if (device == 0 || device > devices->size())
            return Status(err::kParamError);
        return (*devices)[device - 1].name;
    }
    Result<std::vector<audio::InputDeviceInfo>> Devices() const override {
        Result<audio::DeviceSettings> settings = audio::SettingsFromEnvironment();
        if (!settings)
            return settings.status();
        return audio::ListInputDevices(*settings);
    }
};

// A function-local static, made on first use, that holds NoInputDevices until InstallInputDevices
// swaps it.
std::shared_ptr<const IInputDevices>& Installed() {
    static std::shared_ptr<const IInputDevices> devices = std::make_shared<NoInputDevices>();
    return devices;
}

} // namespace

std::shared_ptr<const IInputDevices> InputDevices() {
    return Installed();
}

std::shared_ptr<const IInputDevices> DeviceLayerInputDevices() {
    return std::make_shared<DeviceLayerDevices>();
}

std::shared_ptr<const IInputDevices> InstallInputDevices(std::shared_ptr<const IInputDevices> devices) {
    // Null installs NoInputDevices, so the installed pointer never holds null.
    if (!devices)
        devices = std::make_shared<NoInputDevices>();
    return std::exchange(Installed(), std::move(devices));
}

int32_t DefaultInputDeviceUID(std::string* uid) {
    if (uid == nullptr)
        return err::kComInvalidArgument;
    Result<std::string> found = InputDevices()->DefaultInputDeviceUID();
    if (!found)
        return MapPlatformStatus(found.code());
    *uid = std::move(*found);
    return kMappedNoError;
}

int32_t DeviceIDForUID(const char* uid, uint32_t* device) {
    if (uid == nullptr || device == nullptr)
        return err::kComInvalidArgument;
    const Result<uint32_t> found = InputDevices()->DeviceForUID(uid);
    if (!found)
        return MapPlatformStatus(found.code());
    // 0 is the source's answer for a UID that no device has.
    if (*found == 0)
        return err::kComFail;
    *device = *found;
    return kMappedNoError;
}

int32_t DeviceNameForID(uint32_t device, std::string* name) {
    if (device == 0 || name == nullptr)
        return err::kComInvalidArgument;
    Result<std::string> found = InputDevices()->DeviceName(device);
    if (!found)
        return MapPlatformStatus(found.code());
    *name = std::move(*found);
    return kMappedNoError;
}

} // namespace vell::recording
