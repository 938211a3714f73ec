// The link end to end under Wine: this test program stands in for the plug-in (it carries the test agent
// as its resource), the host objects are the host library's, and the test agent's bodies call back.
#include "windows/agentlink/agent_link.h"

#include "base/environment.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "hostapi/fm_api.h"
#include "windows/agentlink/agent_company.h"
#include "windows/agentlink/agent_process.h"
#include "windows/agentlink/forwarded_call_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vell::winlink {
namespace {

constexpr int kAnswerProcessAndParameter = 1; // Vell_GetImageInfo's procedure in the test agent
constexpr int kEndMidCall = 39;               // Vell_Amplify's
constexpr int kCallFromAnotherProcess = 54;   // Vell_MixSounds's

bool ProcessRuns(uint32_t pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr)
        return false;
    const bool runs = WaitForSingleObject(process, 200) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

void Kill(uint32_t pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

uint32_t AgentPidOf(const std::string& answer) {
    return static_cast<uint32_t>(std::stoul(answer.substr(0, answer.find(':'))));
}

class AgentLinkTest : public testing::Test {
protected:
    void SetUp() override {
        settings_.module = GetModuleHandleW(nullptr);
        settings_.companyName = L"Vellarion test agent";
        settings_.startLimit = std::chrono::milliseconds(60000);
        ASSERT_EQ(ConnectAgent(settings_, LinkHost{}).code(), 0);
    }
    void TearDown() override { DisconnectAgent(); }

    AgentLinkSettings settings_;
};

TEST_F(AgentLinkTest, TheFirstForwardedCallStartsTheAgentWhichAnswersThroughTheHost) {
    EXPECT_EQ(AgentProcessId(), 0u);
    Call call("hello");
    ASSERT_EQ(call.Forward(kAnswerProcessAndParameter), 0);
    const std::string answer = call.Result();
    ASSERT_NE(answer.find(':'), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(answer.find(':') + 1), "hello");
    const uint32_t agent = AgentPidOf(answer);
    EXPECT_NE(agent, GetCurrentProcessId());
    EXPECT_EQ(AgentProcessId(), agent);
    // The program was written into its per-version folder; a second call uses the same agent.
    HRSRC resource = FindResourceW(settings_.module, MAKEINTRESOURCEW(1), L"RT_DAEMON");
    const void* program = LockResource(LoadResource(settings_.module, resource));
    const std::wstring path = AgentExecutablePath(program, SizeofResource(settings_.module, resource));
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(CompanyNameMatches(path, L"Vellarion test agent"));
    EXPECT_FALSE(CompanyNameMatches(path, L"Another maker"));
    Call again("again");
    ASSERT_EQ(again.Forward(kAnswerProcessAndParameter), 0);
    EXPECT_EQ(AgentPidOf(again.Result()), agent);
}

TEST_F(AgentLinkTest, AnAgentKilledBetweenCallsIsStartedAgainByTheNextCall) {
    Call first("one");
    ASSERT_EQ(first.Forward(kAnswerProcessAndParameter), 0);
    const uint32_t agent = AgentPidOf(first.Result());
    Kill(agent);
    Call second("two");
    ASSERT_EQ(second.Forward(kAnswerProcessAndParameter), 0);
    const std::string answer = second.Result();
    EXPECT_NE(AgentPidOf(answer), agent);
    EXPECT_EQ(answer.substr(answer.find(':') + 1), "two");
}

TEST_F(AgentLinkTest, AnAgentEndingMidCallFailsThatCallAsTheLinksServerThatDiedAndTheNextCallWorks) {
    Call first("warm-up");
    ASSERT_EQ(first.Forward(kAnswerProcessAndParameter), 0);
    Call ending("ends");
    EXPECT_EQ(ending.Forward(kEndMidCall), err::kLinkServerDied);
    Call next("next");
    ASSERT_EQ(next.Forward(kAnswerProcessAndParameter), 0);
    EXPECT_EQ(next.Result().substr(next.Result().find(':') + 1), "next");
}

TEST_F(AgentLinkTest, AProcessThatIsNotTheAgentIsRefused) {
    Call call("x");
    ASSERT_EQ(call.Forward(kCallFromAnotherProcess), 0);
    EXPECT_EQ(call.Result(), std::to_string(ERROR_ACCESS_DENIED));
}

// Each case prepares the link itself; whatever it leaves prepared is stopped after it.
class AgentLinkLifeCycle : public testing::Test {
protected:
    void TearDown() override { DisconnectAgent(); }
};

TEST_F(AgentLinkLifeCycle, ShutdownLeavesNoAgentProcess) {
    AgentLinkSettings settings;
    settings.module = GetModuleHandleW(nullptr);
    ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    Call call("x");
    ASSERT_EQ(call.Forward(kAnswerProcessAndParameter), 0);
    const uint32_t agent = AgentPidOf(call.Result());
    EXPECT_TRUE(ProcessRuns(agent));
    DisconnectAgent();
    EXPECT_FALSE(ProcessRuns(agent));
    EXPECT_EQ(AgentProcessId(), 0u);
}

TEST_F(AgentLinkLifeCycle, ShutdownEndsAnAgentThatDoesNotAnswerWithinTheStopLimit) {
    AgentLinkSettings settings;
    settings.module = GetModuleHandleW(nullptr);
    settings.stopLimit = std::chrono::milliseconds(1000);
    ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    Call call("x");
    ASSERT_EQ(call.Forward(kAnswerProcessAndParameter), 0);
    const uint32_t agent = AgentPidOf(call.Result());
    // The agent hangs: every thread of it stops.
    HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
        if (entry.th32OwnerProcessID != agent)
            continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        ASSERT_NE(thread, nullptr);
        SuspendThread(thread);
        CloseHandle(thread);
    }
    CloseHandle(threads);
    const ULONGLONG start = GetTickCount64();
    DisconnectAgent();
    EXPECT_LT(GetTickCount64() - start, 10000u);
    EXPECT_FALSE(ProcessRuns(agent));
}

TEST_F(AgentLinkLifeCycle, AnAgentThatEndsBeforeItIsReadyFailsTheCallWithMinus600) {
    AgentLinkSettings settings;
    settings.module = GetModuleHandleW(nullptr);
    ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    SetEnvironmentVariableW(L"VELL_TEST_AGENT_ENDS_AT_START", L"1");
    Call call("x");
    EXPECT_EQ(call.Forward(kAnswerProcessAndParameter), err::kProcessNotRunning);
    EXPECT_EQ(AgentProcessId(), 0u);
    SetEnvironmentVariableW(L"VELL_TEST_AGENT_ENDS_AT_START", nullptr);
    // The next call starts an agent that works.
    Call next("y");
    ASSERT_EQ(next.Forward(kAnswerProcessAndParameter), 0);
    EXPECT_EQ(next.Result().substr(next.Result().find(':') + 1), "y");
}

TEST_F(AgentLinkLifeCycle, ShutdownWithoutAnAgentStopsQuietly) {
    AgentLinkSettings settings;
    settings.module = GetModuleHandleW(nullptr);
    ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    DisconnectAgent();
    // The link can be prepared again: the section and the endpoint were released.
    ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    DisconnectAgent();
}

TEST_F(AgentLinkLifeCycle, InitFailsWhenTheSharedSectionExists) {
    const std::wstring name = L"Local\\vellarion." + std::to_wstring(GetCurrentProcessId());
    HANDLE existing =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(existing, nullptr);
    AgentLinkSettings settings;
    settings.module = GetModuleHandleW(nullptr);
    EXPECT_EQ(ConnectAgent(settings, LinkHost{}).code(), static_cast<int32_t>(ERROR_ALREADY_EXISTS));
    CloseHandle(existing);
    // Nothing of the failed Init is left: the next Init works.
    ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    DisconnectAgent();
}

TEST_F(AgentLinkLifeCycle, AModuleWithoutTheAgentProgramFailsTheStartWithMinus600) {
    AgentLinkSettings settings;
    settings.module = GetModuleHandleW(L"kernel32.dll");
    ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    Call call("x");
    EXPECT_EQ(call.Forward(kAnswerProcessAndParameter), err::kProcessNotRunning);
    EXPECT_EQ(AgentProcessId(), 0u);
    DisconnectAgent();
}

// The agent's folder in the temporary folder is used only when it is this user's own: one that all may
// write into, a file in the folder's place and (where the fixture runs as root) another user's folder, each
// with a program that is not the agent, are passed over for the next name, and what they hold is neither
// run nor changed. The fixture (foreign_agent_folders.sh) makes them in VELL_FOREIGN_AGENT_FOLDERS.
TEST_F(AgentLinkLifeCycle, AnAgentFolderThatIsNotTheUsersOwnIsPassedOverAndItsProgramNeverRuns) {
    const std::optional<std::string> prepared = GetEnv("VELL_FOREIGN_AGENT_FOLDERS");
    ASSERT_TRUE(prepared);
    const std::optional<std::wstring> wide = WidePath(*prepared);
    ASSERT_TRUE(wide);
    const std::filesystem::path temporary = std::filesystem::path(*wide).make_preferred();
    SetEnvironmentVariableW(L"TMP", temporary.c_str());

    const HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), L"RT_DAEMON");
    const void* program = LockResource(LoadResource(module, resource));
    const std::filesystem::path first =
        std::filesystem::path(AgentExecutablePath(program, SizeofResource(module, resource))).parent_path();
    ASSERT_EQ(first.parent_path(), temporary);
    std::vector<std::filesystem::path> passedOver;
    for (const wchar_t* suffix : {L"", L"-1", L"-2"}) {
        std::filesystem::path name = first;
        name += suffix;
        if (std::filesystem::exists(name))
            passedOver.push_back(name);
    }
    ASSERT_GE(passedOver.size(), 2u) << "the fixture made no folders in " << temporary.string();
    const std::string foreign = ReadText(first / L"Drossel32.exe");
    ASSERT_EQ(foreign.rfind("MZ a program that is not the agent", 0), 0u);

    AgentLinkSettings settings;
    settings.module = module;
    ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    Call call("own folder");
    ASSERT_EQ(call.Forward(kAnswerProcessAndParameter), 0);
    EXPECT_EQ(call.Result().substr(call.Result().find(':') + 1), "own folder");
    HANDLE agent = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, AgentPidOf(call.Result()));
    ASSERT_NE(agent, nullptr);
    wchar_t image[MAX_PATH + 1];
    DWORD length = MAX_PATH + 1;
    ASSERT_TRUE(QueryFullProcessImageNameW(agent, 0, image, &length));
    CloseHandle(agent);
    DisconnectAgent();
    SetEnvironmentVariableW(L"TMP", nullptr);

    // The agent ran from the next name, a folder that the start made.
    std::filesystem::path expected = first;
    expected += L"-" + std::to_wstring(passedOver.size());
    expected /= L"Drossel32.exe";
    EXPECT_EQ(_wcsicmp(image, expected.c_str()), 0) << std::filesystem::path(image).string();
    EXPECT_TRUE(ReadText(first / L"Drossel32.exe") == foreign);
    EXPECT_TRUE(ReadText(passedOver[1]) == "not a folder");
    if (passedOver.size() > 2) {
        EXPECT_TRUE(ReadText(passedOver[2] / L"Drossel32.exe") == foreign);
    }
}

// Drossel32.exe, the agent program that the plug-in carries, names the company that the plug-in looks
// for in a running agent; the test agent names another.
TEST(AgentProgram, Drossel32NamesTheCompanyThatThePluginRecognises) {
    const std::optional<std::string> path = GetEnv("VELL_DROSSEL32");
    ASSERT_TRUE(path);
    const std::optional<std::wstring> program = WidePath(*path);
    ASSERT_TRUE(program);
    EXPECT_TRUE(CompanyNameMatches(*program, L"" VELL_AGENT_COMPANY_NAME));
    EXPECT_FALSE(CompanyNameMatches(*program, L"Vellarion test agent"));
}

} // namespace
} // namespace vell::winlink
