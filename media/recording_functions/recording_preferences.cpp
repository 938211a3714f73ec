/*
 * Holds and edits the state of the headless recording settings dialog. Init fills the device,
 * file-type and format menus from what the audio system reports and selects the defaults.
 * ShowSettings then copies any held settings into the controls. RunModal hands each answer to
 * TakeChoices, which edits a copy of the controls and keeps it only when every choice is taken and
 * the device can record the result. ApplyControls then writes the controls into the settings,
 * creating them when there are none. Selections are indexes, so SelectFileType must run before
 * SelectFormat, because it rebuilds the format menu and clears the format index.
 */
#include "media/recording_functions/recording_preferences.h"

#include "media/audio/audio_file.h"
#include "platform/appkit/beep.h"
#include "recording/input_devices.h"

#include <algorithm>
#include <strings.h>

namespace vell::recording::functions {
namespace {

// Not a format the menus offer: the rate converter's.
constexpr FourCC kSampleRateConverter("samr");

// The rate converter's code is refused even when the encodable list reports it; the list is
// fetched again on each call.
bool Encodes(FourCC format) {
    const std::vector<FourCC> encodable = audio::EncodableFormats();
    return format != kSampleRateConverter &&
           std::find(encodable.begin(), encodable.end(), format) != encodable.end();
}

std::string ItemName(const std::string& name, FourCC code) {
    // An item with no name is shown by the text of its code.
    return name.empty() ? code.Text() : name;
}

template <class T>
bool Contains(const std::vector<T>& values, T value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// What the device can record: the rate, the channels and the bits the controls show.
bool DeviceTakes(const CCoreAudioRecordingPreferencesController::Controls& c) {
    // With no device selected there is nothing to check the controls against, so they pass here;
    // ApplyControls then refuses the missing device.
    if (!c.device)
        return true;
    const audio::InputDeviceInfo& device = c.devices[*c.device];
    // The items are 1-based, so rateItem 6 reads kSampleRates[5]. The rate is cut to a whole
    // uint32_t for comparison with the device's rates.
    const double rate = CCoreAudioRecordingPreferencesController::kSampleRates[c.rateItem - 1];
    const uint32_t bits = CCoreAudioRecordingPreferencesController::kBitResolutions[c.bitsItem - 1];
    return Contains(device.sampleRates, uint32_t(rate)) &&
           Contains(device.channelCounts, uint16_t(c.channels)) && Contains(device.bitDepths, uint16_t(bits));
}

} // namespace

int32_t CCoreAudioRecordingPreferencesController::Init() {
    // The device menu.
    Result<std::vector<audio::InputDeviceInfo>> devices = InputDevices()->Devices();
    // A failed device query leaves every menu empty and nothing selected, yet Init succeeds; any
    // OK that follows fails in ApplyControls.
    if (!devices)
        return err::kNoError;
    controls_.devices = std::move(*devices);
    // The file-type menu: the types with a format the audio system encodes.
    for (const audio::AudioFileTypeInfo& type : audio::WritableAudioFileTypes()) {
        // A type enters the menu when any one of its formats encodes.
        if (std::any_of(type.formats.begin(), type.formats.end(), Encodes))
            controls_.fileTypes.push_back({type.type, ItemName(type.name, type.type)});
    }
    // The defaults.
    controls_.channels = 2;
    std::string defaultUID;
    // When the default UID cannot be read or matches no device, no device is selected.
    if (Succeeded(DefaultInputDeviceUID(&defaultUID))) {
        for (size_t i = 0; i < controls_.devices.size(); ++i) {
            if (controls_.devices[i].uid == defaultUID) {
                controls_.device = i;
                break;
            }
        }
    }
    // The file type goes first, because SelectFileType rebuilds the format menu that SelectFormat
    // searches. If WAVE is not listed, the format menu is empty and no format is selected.
    SelectFileType(controls_, audio::kWAVEFileType);
    SelectFormat(controls_, audio::kLinearPCMFormat);
    controls_.rateItem = 6;
    // Item 2 is 16 bits: kBitResolutions[1] of {8, 16, 24, 32}.
    controls_.bitsItem = 2;
    return err::kNoError;
}

std::vector<CCoreAudioRecordingPreferencesController::CodeItem>
CCoreAudioRecordingPreferencesController::FormatMenu(FourCC fileType) const {
    std::vector<CodeItem> menu;
    // A code that is not in the file-type menu gets an empty format menu; SelectFileType relies on
    // this when it passes an empty FourCC.
    if (!std::any_of(controls_.fileTypes.begin(), controls_.fileTypes.end(),
                     [&](const CodeItem& item) { return item.code == fileType; }))
        return menu;
    for (const audio::AudioFileTypeInfo& type : audio::WritableAudioFileTypes()) {
        if (type.type != fileType)
            continue;
        // Formats keep the order in which the audio system lists them.
        for (const FourCC format : type.formats) {
            if (Encodes(format))
                menu.push_back({format, ItemName(audio::FormatName(format), format)});
        }
    }
    return menu;
}

void CCoreAudioRecordingPreferencesController::SelectFileType(Controls& controls, FourCC fileType) const {
    // The selection is reset first so that an unlisted type leaves none selected rather than the
    // old index.
    controls.fileType.reset();
    for (size_t i = 0; i < controls.fileTypes.size(); ++i) {
        if (controls.fileTypes[i].code == fileType) {
            controls.fileType = i;
            break;
        }
    }
    controls.formats = FormatMenu(controls.fileType ? fileType : FourCC());
    // The format index is always cleared because it pointed into the old menu; callers select
    // again.
    controls.format.reset();
}

void CCoreAudioRecordingPreferencesController::SelectFormat(Controls& controls, FourCC format) {
    controls.format.reset();
    // The first match wins. No match leaves no format, and ApplyControls then answers false.
    for (size_t i = 0; i < controls.formats.size(); ++i) {
        if (controls.formats[i].code == format) {
            controls.format = i;
            return;
        }
    }
}

int32_t CCoreAudioRecordingPreferencesController::SetSettings(ICoreAudioSettings* settings) {
    if (settings == nullptr)
        return err::kComInvalidArgument;
    // The old settings are dropped before Clone fills the pointer; when Clone fails, settings_
    // stays empty and its error is returned.
    settings_.Reset();
    return settings->Clone(settings_.Receive());
}

int32_t CCoreAudioRecordingPreferencesController::GetSettings(ICoreAudioSettings** out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    if (!settings_)
        return err::kComUnexpected;
    // Each call gives a new clone of the held settings.
    return settings_->Clone(out);
}

void CCoreAudioRecordingPreferencesController::ShowSettings() {
    if (!settings_)
        return;
    std::string uid;
    uint32_t device = 0;
    // A UID that cannot be read, or that gives no device ID, beeps and keeps the current device.
    // The menu match is case-insensitive here, while TakeChoices matches exactly; a UID with an ID
    // but no menu entry keeps the device without a beep.
    if (!Succeeded(settings_->GetInputDeviceUID(&uid)) || !Succeeded(DeviceIDForUID(uid.c_str(), &device))) {
        platform::appkit::Beep();
    } else {
        for (size_t i = 0; i < controls_.devices.size(); ++i) {
            if (strcasecmp(controls_.devices[i].uid.c_str(), uid.c_str()) == 0) {
                controls_.device = i;
                break;
            }
        }
    }
    double rate = 0;
    settings_->GetSampleRate(&rate);
    // Only an exact double match is taken; an unlisted rate beeps and keeps the current item.
    if (const auto* found = std::find(kSampleRates.begin(), kSampleRates.end(), rate);
        found != kSampleRates.end())
        controls_.rateItem = size_t(found - kSampleRates.begin()) + 1;
    else
        platform::appkit::Beep();
    uint32_t channels = 0;
    settings_->GetChannels(&channels);
    // Anything but 1 is shown as stereo, e.g. 0 or 6 becomes 2.
    controls_.channels = channels == 1 ? 1 : 2;
    uint32_t bits = 0;
    settings_->GetSampleSize(&bits);
    // An unlisted size falls back to item 2 (16 bits) with no beep, unlike the rate; 24 gives item
    // 3.
    const auto* resolution = std::find(kBitResolutions.begin(), kBitResolutions.end(), bits);
    controls_.bitsItem =
        resolution != kBitResolutions.end() ? size_t(resolution - kBitResolutions.begin()) + 1 : 2;
    FourCC fileType;
    FourCC format;
    settings_->GetFileFormat(&fileType);
    settings_->GetCompression(&format);
    // Same order as in Init: the file type first, then the format within its rebuilt menu.
    SelectFileType(controls_, fileType);
    SelectFormat(controls_, format);
}

bool CCoreAudioRecordingPreferencesController::TakeChoices(
    const recording::functions::SettingsAnswer& answer) {
    // The work is done on a copy, so a refused answer leaves controls_ exactly as it was.
    Controls next = controls_;
    if (answer.device) {
        const auto byUID = [&](const audio::InputDeviceInfo& d) { return d.uid == *answer.device; };
        const auto byName = [&](const audio::InputDeviceInfo& d) { return d.name == *answer.device; };
        // The UID is tried first, then the display name; both comparisons are exact and
        // case-sensitive.
        auto found = std::find_if(next.devices.begin(), next.devices.end(), byUID);
        if (found == next.devices.end())
            found = std::find_if(next.devices.begin(), next.devices.end(), byName);
        if (found == next.devices.end())
            return false;
        next.device = size_t(found - next.devices.begin());
    }
    if (answer.fileType) {
        const auto found =
            std::find_if(next.fileTypes.begin(), next.fileTypes.end(), [&](const CodeItem& item) {
                return recording::functions::NamesItem(*answer.fileType, item.code.Text(), item.name);
            });
        if (found == next.fileTypes.end())
            return false;
        // The format chosen stays chosen when the new type has it.
        const std::optional<FourCC> format =
            next.format ? std::optional<FourCC>(next.formats[*next.format].code) : std::nullopt;
        SelectFileType(next, found->code);
        if (format)
            SelectFormat(next, *format);
    }
    if (answer.format) {
        const auto found = std::find_if(next.formats.begin(), next.formats.end(), [&](const CodeItem& item) {
            return recording::functions::NamesItem(*answer.format, item.code.Text(), item.name);
        });
        if (found == next.formats.end())
            return false;
        next.format = size_t(found - next.formats.begin());
    }
    if (answer.channels) {
        // Only mono (1) or stereo (2) is accepted.
        if (*answer.channels != 1 && *answer.channels != 2)
            return false;
        next.channels = *answer.channels;
    }
    if (answer.rate) {
        // The whole-number answer must equal a table rate exactly, e.g. 22050 becomes 22050.0.
        const auto* found = std::find(kSampleRates.begin(), kSampleRates.end(), double(*answer.rate));
        if (found == kSampleRates.end())
            return false;
        next.rateItem = size_t(found - kSampleRates.begin()) + 1;
    }
    if (answer.bits) {
        const auto* found = std::find(kBitResolutions.begin(), kBitResolutions.end(), *answer.bits);
        if (found == kBitResolutions.end())
            return false;
        next.bitsItem = size_t(found - kBitResolutions.begin()) + 1;
    }
    // Checked last, once every choice is in, so a device and a channel count given together are
    // judged as a pair, e.g. "Narrow mic" together with channels=1.
    if (!DeviceTakes(next))
        return false;
    controls_ = std::move(next);
    return true;
}

bool CCoreAudioRecordingPreferencesController::ApplyControls() {
    // With no settings and no way to create them, the answer is still true, so the dialog ends
    // without writing anything.
    if (!settings_ && !Succeeded(CreateCoreAudioSettings(settings_.Receive())))
        return true; // nothing to apply to: the dialog ends all the same
    // A missing selection answers false, so the dialog beeps and reads the next answer; values
    // already set on the settings stay set.
    if (!controls_.device)
        return false;
    settings_->SetInputDeviceUID(controls_.devices[*controls_.device].uid.c_str());
    if (!controls_.fileType)
        return false;
    settings_->SetFileFormat(controls_.fileTypes[*controls_.fileType].code);
    if (!controls_.format)
        return false;
    settings_->SetCompression(controls_.formats[*controls_.format].code);
    settings_->SetChannels(int32_t(controls_.channels));
    // The items are 1-based indexes into the tables.
    settings_->SetSampleRate(kSampleRates[controls_.rateItem - 1]);
    settings_->SetSampleSize(kBitResolutions[controls_.bitsItem - 1]);
    return true;
}

int32_t CCoreAudioRecordingPreferencesController::RunModal() {
    // This runs before any answer, so given settings seed the controls that the answers edit.
    ShowSettings();
    if (recording::functions::RunSettingsDialog([this](const recording::functions::SettingsAnswer& answer) {
            // ApplyControls runs only for an answer that TakeChoices accepted.
            return TakeChoices(answer) && ApplyControls();
        }))
        return kMappedNoError;
    // Both a cancel and running out of answers end here.
    return MapPlatformStatus(err::kUserCanceled);
}

int32_t MakeRecordingPreferencesController(ICoreAudioRecordingPreferencesController** out) {
    // Init builds the menus right after construction, so devices that appear later are not in the
    // menu.
    return CreateObject<CCoreAudioRecordingPreferencesController>(
        out, [](CCoreAudioRecordingPreferencesController& controller) { return controller.Init(); });
}

} // namespace vell::recording::functions
