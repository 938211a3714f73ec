/*
 * Tests the process-wide recorder slot, the version-based choice of maker, SystemVersionAtLeast,
 * the base recorder's target handling and QueryInterface. They use a test recorder whose Init
 * answer the test sets and whose constructions and destructions are counted. The fixture installs
 * the test makers in SetUp and restores the previous pair in TearDown, where equal counts show
 * that every reference was released. The version tests set VELLARION_SYSTEM_VERSION per case
 * through a scoped environment setting.
 */
#include "recording/recorder.h"

#include "recording/audio_settings.h"
#include "recording/system_version.h"
#include "recording/testing/fake_input_devices.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

namespace vell::recording {
namespace {

using testing::ScopedEnv;

// A recorder whose Init answers what the test asks, counting the recorders made and destroyed.
class TestRecorder : public CBaseRecorder {
public:
    // Static, so recorders built inside MakeRecorder see the value the test set; SetUp resets it
    // to success.
    static inline int32_t initStatus = err::kNoError;
    // Counts across every recorder built in a test; SetUp zeroes both counts and TearDown compares
    // them.
    static inline int made = 0;
    static inline int destroyed = 0;

    TestRecorder() { ++made; }
    int32_t Init() override { return initStatus; }
    // Only target, state and reference counting are exercised, so the recording methods just
    // answer err::kComNotImplemented.
    int32_t Record(bool) override { return err::kComNotImplemented; }
    int32_t Stop() override { return err::kComNotImplemented; }
    int32_t PauseResume() override { return err::kComNotImplemented; }
    int32_t SetConfiguration(const char*) override { return err::kComNotImplemented; }
    int32_t GetConfiguration(std::string*) override { return err::kComNotImplemented; }
    int32_t ShowSettingsDialog(const char*, std::string*) override { return err::kComNotImplemented; }

protected:
    // Protected, so test code cannot delete a recorder directly and must release its references.
    ~TestRecorder() override { ++destroyed; }
};

// The older system's recorder, told apart by its state.
class OlderTestRecorder : public TestRecorder {
public:
    // The current recorder starts in kNew, so kFailed tells the test that the older maker ran.
    OlderTestRecorder() { SetState(RecorderState::kFailed); }
};

class RecordingManager : public ::testing::Test {
protected:
    void SetUp() override {
        TestRecorder::initStatus = err::kNoError;
        TestRecorder::made = TestRecorder::destroyed = 0;
        // The current maker builds TestRecorder and the older one builds OlderTestRecorder.
        previous_ = SetRecorderMakers({MakeRecorder<TestRecorder>, MakeRecorder<OlderTestRecorder>});
    }
    void TearDown() override {
        SetRecorderMakers(previous_);
        // The check runs after the makers are restored, so a reference left over by any test fails
        // here.
        EXPECT_EQ(TestRecorder::made, TestRecorder::destroyed) << "a recorder outlived its references";
    }

    RecorderMakers previous_;
};

TEST_F(RecordingManager, NullOutPointerCreatesNothing) {
    // The null check comes before the slot and the makers are touched, so no recorder is built.
    EXPECT_EQ(GetRecordingManager(nullptr), err::kComInvalidArgument);
    EXPECT_EQ(TestRecorder::made, 0);
}

TEST_F(RecordingManager, SharesOneRecorderAndCountsItsReferences) {
    RefPtr<INewRecordingManager> first;
    ASSERT_EQ(GetRecordingManager(first.Receive()), err::kNoError);
    RefPtr<INewRecordingManager> second;
    ASSERT_EQ(GetRecordingManager(second.Receive()), err::kNoError);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(TestRecorder::made, 1);
    // The first reference is the one the recorder was made with: two holders, count 2.
    EXPECT_EQ(first->AddRef(), 3);
    EXPECT_EQ(first->Release(), 2);
}

TEST_F(RecordingManager, MakesANewRecorderAfterTheLastReferenceIsGone) {
    RefPtr<INewRecordingManager> recorder;
    ASSERT_EQ(GetRecordingManager(recorder.Receive()), err::kNoError);
    // A recording state that carried over would show up below; the kNew check proves the second
    // recorder is a fresh object.
    static_cast<CBaseRecorder*>(recorder.get())->SetState(RecorderState::kRecording);
    // Dropping the only reference destroys the recorder, and its base destructor empties the slot.
    recorder.Reset();
    EXPECT_EQ(TestRecorder::destroyed, 1);

    // The slot was emptied with the recorder: a new one, not the freed one.
    ASSERT_EQ(GetRecordingManager(recorder.Receive()), err::kNoError);
    EXPECT_EQ(TestRecorder::made, 2);
    EXPECT_EQ(recorder->GetState(), RecorderState::kNew);
}

TEST_F(RecordingManager, FailedInitLeavesTheSlotEmptyAndTheNextCallTriesAgain) {
    // A failing Init makes the maker release the new recorder, so destroyed reaches 1 while the
    // slot stays empty.
    TestRecorder::initStatus = MapPlatformStatus(err::kNoRecordingChannel);
    // A non-null junk pointer, so the test sees GetRecordingManager clear it.
    INewRecordingManager* recorder = reinterpret_cast<INewRecordingManager*>(this);
    EXPECT_EQ(GetRecordingManager(&recorder), MapPlatformStatus(err::kNoRecordingChannel));
    EXPECT_EQ(recorder, nullptr);
    EXPECT_EQ(TestRecorder::destroyed, 1);

    TestRecorder::initStatus = err::kNoError;
    RefPtr<INewRecordingManager> made;
    EXPECT_EQ(GetRecordingManager(made.Receive()), err::kNoError);
    EXPECT_TRUE(made);
}

TEST_F(RecordingManager, WithoutMakersThereIsNoRecorder) {
    // An empty pair sets both makers to the not-implemented fallback.
    SetRecorderMakers({});
    INewRecordingManager* recorder = nullptr;
    EXPECT_EQ(GetRecordingManager(&recorder), err::kComNotImplemented);
    EXPECT_EQ(recorder, nullptr);
}

TEST_F(RecordingManager, ChoosesTheRecorderByTheSystemVersion) {
    struct Case {
        const char* version;
        RecorderState state; // kNew: the current recorder; kFailed: the older one
    };
    // Unset uses the default 10.14.6; 10.5 and 11.2.3 meet 10.5; 10.4.11 falls below it at the
    // minor component.
    for (const Case& c : {Case{nullptr, RecorderState::kNew}, Case{"10.5", RecorderState::kNew},
                          Case{"11.2.3", RecorderState::kNew}, Case{"10.4.11", RecorderState::kFailed}}) {
        ScopedEnv version("VELLARION_SYSTEM_VERSION", c.version);
        RefPtr<INewRecordingManager> recorder;
        ASSERT_EQ(CreateRecorder(recorder.Receive()), err::kNoError);
        EXPECT_EQ(recorder->GetState(), c.state) << (c.version ? c.version : "unset");
    }
}

TEST(SystemVersionAtLeast, ComparesComponentByComponent) {
    struct Case {
        const char* system;
        int32_t major, minor, patch;
        int32_t answer;
    };
    // Traces: 10.5 against 10.5.1 reads a patch of 0, below 1, so it is too old. 9.9.9 fails at 9
    // < 10 before the -1 matters. 10 against 10.-1.-1 passes at the minor's -1.
    const Case cases[] = {
        {"10.5", 10, 5, -1, 0},
        {"10.6.8", 10, 5, -1, 0},
        {"10.14.6", 10, 5, -1, 0},
        {"11.0", 10, 5, -1, 0},
        {"10.4.11", 10, 5, -1, err::kSystemVersionTooOld},
        {"10.5", 10, 5, 1, err::kSystemVersionTooOld}, // the missing patch counts as 0
        {"10.5.1", 10, 5, 1, 0},
        {"9.9.9", 10, -1, 7, err::kSystemVersionTooOld},
        {"10", 10, -1, -1, 0},
        {"version", 0, 0, 0, 0}, // nothing readable: 0.0.0
    };
    for (const Case& c : cases) {
        ScopedEnv version("VELLARION_SYSTEM_VERSION", c.system);
        EXPECT_EQ(SystemVersionAtLeast(c.major, c.minor, c.patch), c.answer)
            << c.system << " against " << c.major << "." << c.minor << "." << c.patch;
    }
}

TEST(BaseRecorder, KeepsACopyOfItsTargetAndBecomesReady) {
    RefPtr<INewRecordingManager> recorder;
    ASSERT_EQ(MakeRecorder<TestRecorder>(recorder.Receive()), err::kNoError);
    files::AliasRecord target;
    EXPECT_EQ(recorder->GetTarget(&target), MapPlatformStatus(err::kNilHandle));
    EXPECT_EQ(recorder->SetTarget(nullptr), err::kComInvalidArgument);
    EXPECT_EQ(recorder->GetState(), RecorderState::kNew);

    // Every earlier state, ended ones included, becomes kReady on a new target.
    for (RecorderState before : {RecorderState::kNew, RecorderState::kStopped, RecorderState::kFailed}) {
        static_cast<CBaseRecorder*>(recorder.get())->SetState(before);
        files::AliasRecord alias{"/tmp/take.wav"};
        ASSERT_EQ(recorder->SetTarget(&alias), err::kNoError);
        // Changing the caller's alias after SetTarget shows that the recorder kept its own copy.
        alias.targetPath = "changed by the caller";
        EXPECT_EQ(recorder->GetState(), RecorderState::kReady);
        ASSERT_EQ(recorder->GetTarget(&target), err::kNoError);
        EXPECT_EQ(target.targetPath, "/tmp/take.wav");
    }
    EXPECT_EQ(recorder->GetTarget(nullptr), err::kComInvalidArgument);
}

TEST(QueryInterface, AnswersOnlyTheObjectsOwnInterfaces) {
    // Installs one fake input device for this test's scope before the settings object is created.
    testing::ScopedInputDevices devices({{1, "mic", "Microphone"}});
    RefPtr<ICoreAudioSettings> settings;
    ASSERT_EQ(CreateCoreAudioSettings(settings.Receive()), err::kNoError);
    RefPtr<INewRecordingManager> recorder;
    ASSERT_EQ(MakeRecorder<TestRecorder>(recorder.Receive()), err::kNoError);

    struct Case {
        IUnknown* object;
        InterfaceID iid;
        bool known;
    };
    const Case cases[] = {
        {settings.get(), IUnknown::kIID, true},
        {settings.get(), ICoreAudioSettings::kIID, true},
        {settings.get(), INewRecordingManager::kIID, false},
        {recorder.get(), IUnknown::kIID, true},
        {recorder.get(), INewRecordingManager::kIID, true},
        {recorder.get(), ICoreAudioSettings::kIID, false},
    };
    for (const Case& c : cases) {
        void* found = &found; // not null, to see it cleared
        const int32_t status = c.object->QueryInterface(c.iid, &found);
        if (c.known) {
            EXPECT_EQ(status, err::kNoError);
            EXPECT_EQ(found, c.object);
            EXPECT_EQ(c.object->Release(), 1); // QueryInterface's reference
        } else {
            EXPECT_EQ(status, err::kComNoInterface);
            EXPECT_EQ(found, nullptr);
        }
    }
    // A null out pointer answers err::kComInvalidArgument rather than an interface result.
    EXPECT_EQ(settings->QueryInterface(IUnknown::kIID, nullptr), err::kComInvalidArgument);
    EXPECT_TRUE(QueryInterfaceAs<ICoreAudioSettings>(*settings));
    EXPECT_FALSE(QueryInterfaceAs<INewRecordingManager>(*settings));
}

// An interface id holds its bytes in the order they are written (checked as the tests compile).
constexpr InterfaceID kWrittenId = InterfaceID::Parse("B36BCD4B-853E-49E0-B303-9D1BB52CB5AB");
static_assert(kWrittenId.bytes[0] == 0xB3 && kWrittenId.bytes[3] == 0x4B && kWrittenId.bytes[4] == 0x85 &&
              kWrittenId.bytes[15] == 0xAB);
// Different interfaces parse to different ids, so the QueryInterface cases above can tell them
// apart.
static_assert(!(INewRecordingManager::kIID == ICoreAudioSettings::kIID));

} // namespace
} // namespace vell::recording
