// For tests: input devices that a test lists itself, installed as the process's for the life of a
// scope.
#pragma once

#include "recording/input_devices.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vell::testing {

// One listed device. Its capability lists default to seven common sample rates, mono and stereo,
// and 8 to 32 bits, which Devices reports for it.
struct FakeDevice {
    uint32_t id;
    std::string uid;
    std::string name;
    std::vector<uint32_t> sampleRates{8000, 11025, 16000, 22050, 32000, 44100, 48000};
    std::vector<uint16_t> channelCounts{1, 2};
    std::vector<uint16_t> bitDepths{8, 16, 24, 32};
};

// Answers every device query from the list given at construction, never from the system.
class FakeInputDevices final : public recording::IInputDevices {
public:
    // The first device is the default input; without devices there is none (err::kNoRecordingChannel).
    explicit FakeInputDevices(std::vector<FakeDevice> devices) : devices_(std::move(devices)) {}

    Result<std::string> DefaultInputDeviceUID() const override {
        if (devices_.empty())
            return Status(err::kNoRecordingChannel);
        return devices_.front().uid;
    }
    // An unknown UID answers device id 0 as a value, not as a failure.
    Result<uint32_t> DeviceForUID(std::string_view uid) const override {
        for (const FakeDevice& device : devices_)
            if (device.uid == uid)
                return device.id;
        return uint32_t(0);
    }
    // An unknown id answers err::kParamError.
    Result<std::string> DeviceName(uint32_t id) const override {
        for (const FakeDevice& device : devices_)
            if (device.id == id)
                return device.name;
        return Status(err::kParamError);
    }
    // Reports each device in list order with its UID, name and capability lists.
    Result<std::vector<audio::InputDeviceInfo>> Devices() const override {
        std::vector<audio::InputDeviceInfo> devices;
        for (const FakeDevice& d : devices_)
            devices.push_back({d.uid, d.name, d.sampleRates, d.channelCounts, d.bitDepths});
        return devices;
    }

private:
    // Fixed at construction; nothing changes it afterwards.
    std::vector<FakeDevice> devices_;
};

class ScopedInputDevices {
public:
    // Installs the fakes and keeps whatever InstallInputDevices answers, which the destructor
    // installs again when the scope ends.
    explicit ScopedInputDevices(std::vector<FakeDevice> devices)
        : previous_(recording::InstallInputDevices(std::make_shared<FakeInputDevices>(std::move(devices)))) {}
    ~ScopedInputDevices() { recording::InstallInputDevices(previous_); }
    // Not copyable, so only one object restores the saved devices.
    ScopedInputDevices(const ScopedInputDevices&) = delete;
    ScopedInputDevices& operator=(const ScopedInputDevices&) = delete;

private:
    std::shared_ptr<const recording::IInputDevices> previous_;
};

} // namespace vell::testing
