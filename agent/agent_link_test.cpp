// The agent's life cycle end to end: the plug-in bundle in a host session starts its agent (the test
// agent, named by the launch-agent list it installs), forwards calls to it, restarts it, and ends it; it
// starts no agent but its own bundle's, and no agent of another build; and the agent's side of the
// check-in with this test playing the plug-in.
#include "agent/test_bundle.h"
#include "agentlink/agent_process.h"
#include "agentlink/build_identity.h"
#include "agentlink/check_in.h"
#include "agentlink/controller.h"
#include "agentlink/launch_agent.h"
#include "agentlink/messages/hostapi_messages.h"
#include "agentlink/transport.h"
#include "core/shared/globals.h"
#include "hostapi/host.h"
#include "hostapi/registry.h"
#include "hostapi/session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace vell::agent {
namespace {

constexpr int kLimitMs = 10000;

// A configuration folder of its own for each test, where the plug-in installs its launch-agent list.
class ConfigFolder {
public:
    ConfigFolder() {
        char pattern[] = "/tmp/vellarion-config-XXXXXX";
        path_ = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~ConfigFolder() {
        ::unsetenv("XDG_CONFIG_HOME");
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }

private:
    std::string path_;
};

class AgentLink : public ::testing::Test {
protected:
    void SetUp() override { hostapi::Registry::Instance().Reset(); }
    void TearDown() override {
        session.reset();
        hostapi::Registry::Instance().Reset();
    }

    // A session of a bundle whose agent is `agentProgram`.
    void StartSession(const std::string& agentProgram) {
        bundle.emplace(agentProgram);
        config.emplace();
        session.emplace(bundle->Path());
        ASSERT_EQ(session->Init(), 57);
    }

    std::string Eval(const std::string& calculation) {
        hostapi::Evaluation e = session->Evaluate(calculation);
        if (!e.ok())
            return "<failed: " + e.message + ">";
        return host::ConstDataRef(e.value.get()).GetAsText().ToUTF8();
    }

    // The test agent this process started (the plug-in runs in this process); 0 for none.
    static pid_t AgentPid() {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            size_t close = line.rfind(')');
            if (close == std::string::npos || line.find("(Toxwell32)") == std::string::npos)
                continue;
            char state = 0;
            pid_t parent = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
                parent == ::getpid() && state != 'Z')
                return static_cast<pid_t>(std::stoi(name));
        }
        return 0;
    }

    std::optional<TestBundle> bundle;
    std::optional<ConfigFolder> config;
    std::optional<hostapi::HostSession> session;
};

TEST_F(AgentLink, AForwardedCallRunsInTheAgentAndItsErrorCrossesInTheSharedPage) {
    StartSession(VELL_TEST_AGENT);
    EXPECT_EQ(AgentPid(), 0); // the agent starts with the first forwarded call
    EXPECT_EQ(Eval("Vell_Get ( \"x\" ) & Vell_GetLastError"), "$-50:Vell_Get: Wrong parameter(s).");
    pid_t first = AgentPid();
    EXPECT_GT(first, 0);
    // The next call finds the agent connected and clears the record first.
    EXPECT_EQ(Eval("Vell_ExtractInfo ( \"a\" ; 1 ) & Vell_Get ( \"x\" ) & Vell_GetLastError"),
              "a$-50:Vell_Get: Wrong parameter(s).");
    EXPECT_EQ(AgentPid(), first);
}

TEST_F(AgentLink, ABodyReachesTheHostThroughThePlugin) {
    StartSession(VELL_TEST_AGENT);
    EXPECT_EQ(Eval("Vell_CreateSound ( \"abc\" )"), "agent:abc");
    // A text over 64 KiB crosses in both directions as a sealed memfd.
    std::string big(100 * 1024, 'x');
    EXPECT_EQ(Eval("Vell_CreateSound ( \"" + big + "\" )"), "agent:" + big);
    EXPECT_EQ(Eval("Vell_GetLastError"), "$0:"); // the forwarder cleared the record; the body set none
}

// A body that runs out of memory gives no result, and the user reads its failure in the record.
TEST_F(AgentLink, ABodyOutOfMemoryGivesNoResultAndRecordsMinus108) {
    StartSession(VELL_TEST_AGENT);
    EXPECT_EQ(Eval("Vell_Normalize ( \"x\" ) & \"|\" & Vell_GetLastError"),
              "|$-108:Vell_Normalize: Memory full error.");
    // The agent serves the next call.
    EXPECT_EQ(Eval("Vell_CreateSound ( \"abc\" )"), "agent:abc");
}

TEST_F(AgentLink, TheAgentKilledMidCallGivesMinus308AndTheNextCallRestartsIt) {
    std::string marker =
        std::filesystem::temp_directory_path() / ("vellarion-stall-" + std::to_string(::getpid()));
    // The stalling and the playing body leave it when they run.
    ::setenv("VELLARION_TEST_STALL_MARKER", marker.c_str(), 1);
    StartSession(VELL_TEST_AGENT);
    // Each call's body runs until the agent is killed: the record names the function called (not the
    // helper under whose name the stalling body works), and a function that answers its record as text
    // answers it.
    struct Case {
        const char* call;
        const char* result;
        const char* lastError;
    } cases[] = {
        {"Vell_GetSoundInfo ( \"a\" )", "",
         "$-308:Vell_GetSoundInfo: The required process ended."},
        {"Vell_PlaySound ( \"a\" ; 1 )", "$-308:Vell_PlaySound: The required process ended.",
         "$-308:Vell_PlaySound: The required process ended."},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(marker);
        ASSERT_EQ(Eval("Vell_Get ( \"x\" )"), "");
        pid_t first = AgentPid();
        ASSERT_GT(first, 0);
        std::thread killer([&] {
            for (int i = 0; i < kLimitMs / 5 && !std::filesystem::exists(marker); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::kill(first, SIGKILL);
        });
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        killer.join();
        EXPECT_EQ(Eval("Vell_GetLastError"), c.lastError) << c.call;
        EXPECT_EQ(Eval("Vell_Get ( \"x\" ) & Vell_GetLastError"), "$-50:Vell_Get: Wrong parameter(s).");
        pid_t second = AgentPid();
        EXPECT_GT(second, 0);
        EXPECT_NE(second, first);
    }
    ::unsetenv("VELLARION_TEST_STALL_MARKER");
    std::filesystem::remove(marker);
}

TEST_F(AgentLink, AnAgentThatCannotStartGivesMinus600) {
    for (const char* program : {"/bin/false", "/bin/true"}) {
        StartSession(program);
        EXPECT_EQ(Eval("Vell_Get ( \"x\" ) & Vell_GetLastError"),
                  "$-600:Vell_Get: The required process is not running. Check you have QuickTime installed "
                  "and retry.")
            << program;
        session.reset();
        config.reset();
        bundle.reset();
    }
}

// Two installs of the plug-in side by side: bundle A runs first and installs the list naming its agent;
// bundle B's calls are then served by B's agent all the same, and an agent of another build than the
// plug-in's is refused and ended.
TEST_F(AgentLink, EachBundlesCallsAreServedByItsOwnAgentOfItsOwnBuild) {
    constexpr char kNotRunning[] =
        "$-600:Vell_CreateSound: The required process is not running. Check you have QuickTime installed and retry.";
    struct Case {
        const char* name;
        TestBundle::Agent first;
        TestBundle::Agent second;
        const char* firstAnswer;
        const char* secondAnswer;
    } cases[] = {
        {"A's agent of this build", TestBundle::Agent::kCopy, TestBundle::Agent::kCopy,
         "agent:abc$0:", "agent:abc$0:"},
        {"A's agent of another build", TestBundle::Agent::kCopyOfAnotherBuild, TestBundle::Agent::kCopy,
         kNotRunning, "agent:abc$0:"},
        {"B's agent of another build", TestBundle::Agent::kCopy, TestBundle::Agent::kCopyOfAnotherBuild,
         "agent:abc$0:", kNotRunning},
    };
    const std::string call = "Vell_CreateSound ( \"abc\" ) & Vell_GetLastError";
    for (const Case& c : cases) {
        config.emplace(); // one user's list for both
        TestBundle a(VELL_TEST_AGENT, c.first);
        TestBundle b(VELL_TEST_AGENT, c.second);
        const std::pair<const TestBundle*, std::string_view> runs[] = {{&a, c.firstAnswer},
                                                                       {&b, c.secondAnswer}};
        for (const auto& [bundleOfTheRun, answer] : runs) {
            session.emplace(bundleOfTheRun->Path());
            ASSERT_EQ(session->Init(), 57) << c.name;
            EXPECT_EQ(Eval(call), answer) << c.name << ", bundle " << (bundleOfTheRun == &a ? "A" : "B");
            EXPECT_EQ(*agentlink::ReadAgentProgramArguments(),
                      std::vector<std::string>{bundleOfTheRun->AgentPath()})
                << c.name;
            pid_t agent = AgentPid();
            if (answer == kNotRunning) {
                EXPECT_EQ(agent, 0) << c.name; // the refused agent is ended
            } else {
                ASSERT_GT(agent, 0) << c.name;
                std::error_code error;
                EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(agent) + "/exe", error),
                          bundleOfTheRun->AgentPath())
                    << c.name;
            }
            session.reset();
        }
    }
}

TEST_F(AgentLink, ShutdownEndsTheAgent) {
    StartSession(VELL_TEST_AGENT);
    Eval("Vell_Get ( \"x\" )");
    pid_t agent = AgentPid();
    ASSERT_GT(agent, 0);
    UniqueFd pidfd = agentlink::OpenPidfd(agent);
    ASSERT_TRUE(pidfd.Valid());
    session->Shutdown();
    EXPECT_TRUE(agentlink::PidfdExited(pidfd.Get()));
    siginfo_t info{};
    EXPECT_EQ(::waitid(P_PIDFD, static_cast<id_t>(pidfd.Get()), &info, WEXITED | WNOHANG), -1); // reaped
}

TEST_F(AgentLink, AProcessThatIsNotTheAgentCannotTalkToThePlugin) {
    StartSession(VELL_TEST_AGENT);
    // The body forks a process that calls the plug-in with the agent's own connection and right: it is
    // refused (recorded as 0) rather than served (-1).
    EXPECT_EQ(Eval("Vell_MixSounds ( \"a\" ; \"b\" ) & Vell_GetLastError"), "$0:Vell_MixSounds: No error.");
}

TEST_F(AgentLink, NeitherProcessCanBeTracedOrDumped) {
    StartSession(VELL_TEST_AGENT);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0); // the plug-in runs in this process
    EXPECT_EQ(Eval("Vell_GetVideoInfo ( \"a\" )"), "dumpable:0");
}

TEST(AgentWatchdog, TheAgentEndsWhenThePluginsProcessDies) {
    // The agent outlives its host here: as this process's descendant it is handed to it to be reaped.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ConfigFolder config;
    TestBundle bundle(VELL_TEST_AGENT);
    std::string marker =
        std::filesystem::temp_directory_path() / ("vellarion-host-" + std::to_string(::getpid()));
    std::filesystem::remove(marker);
    ::setenv("VELLARION_TEST_STALL_MARKER", marker.c_str(), 1);
    const char* argv[] = {
        VELLHOST_PROGRAM, "--bundle", bundle.Path().c_str(), "-e", "Vell_GetSoundInfo ( \"a\" )", nullptr};
    pid_t host = 0;
    ASSERT_EQ(::posix_spawn(&host, VELLHOST_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ::unsetenv("VELLARION_TEST_STALL_MARKER");
    for (int i = 0; i < kLimitMs / 5 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(std::filesystem::exists(marker)); // the agent runs a body
    ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);
    // The orphaned agent ends by itself, in an orderly way.
    int status = -1;
    pid_t ended = 0;
    for (int i = 0; i < kLimitMs / 5 && ended <= 0; ++i) {
        ended = ::waitpid(-1, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(ended, 0);
    EXPECT_TRUE(WIFEXITED(status));
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    std::filesystem::remove(marker);
}

// A page as the plug-in shares it: a memfd of 4096 bytes that can neither shrink nor grow.
UniqueFd SharedPage() {
    UniqueFd page(static_cast<int>(::syscall(SYS_memfd_create, "page", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    if (::ftruncate(page.Get(), 4096) != 0 ||
        ::fcntl(page.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)
        return {};
    return page;
}

TEST(AgentWatchdog, TheAgentEndsWhenThePluginDiesWhileItStarts) {
    // The plug-in is a child of this process that dies in the middle of the agent's check-in. The agent
    // is then handed to this process, which is not the plug-in it checked in with.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    agentlink::SocketPair init = agentlink::MakeSocketPair();
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    UniqueFd reportRead(report[0]), reportWrite(report[1]);
    pid_t plugin = ::fork();
    if (plugin == 0) {
        agentlink::AgentProcess agent;
        UniqueFd page = SharedPage();
        if (!page.Valid() || agentlink::SpawnAgent({VELL_TEST_AGENT}, agent) != 0)
            ::_exit(1);
        int service = agent.servicePort.Get();
        std::vector<UniqueFd> ports;
        if (!agentlink::SendPortMessage(agentlink::kCheckInInitPort, init.second.Get(), service).ok() ||
            !agentlink::SendPortMessage(agentlink::kCheckInSharedPage, page.Get(), service).ok() ||
            !agentlink::ReceivePorts(init.first.Get(), agent.Identity(), agent.pidfd->Get(), 1, ports).ok())
            ::_exit(1);
        // The init port's queue is filled, so that the agent's process-id text waits until this test
        // makes room for it, after the plug-in has died.
        while (::send(init.second.Get(), "x", 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) {
        }
        agentlink::SocketPair door = agentlink::MakeSocketPair();
        if (!agentlink::SendPortMessage(agentlink::kCheckInServerPort, door.first.Get(), service).ok() ||
            ::write(reportWrite.Get(), &agent.pid, sizeof agent.pid) != sizeof agent.pid)
            ::_exit(1);
        ::_exit(0);
    }
    ASSERT_GT(plugin, 0);
    reportWrite.Reset();
    pid_t agentPid = 0;
    bool reported = ::read(reportRead.Get(), &agentPid, sizeof agentPid) == sizeof agentPid;
    int status = -1;
    ::waitpid(plugin, &status, 0);
    ASSERT_TRUE(reported && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    UniqueFd agent = agentlink::OpenPidfd(agentPid); // this process's child now: its pid stays its own
    ASSERT_TRUE(agent.Valid());
    char junk;
    while (::recv(init.first.Get(), &junk, 1, MSG_DONTWAIT) == 1) {
    }

    pollfd p{agent.Get(), POLLIN, 0};
    bool ended = ::poll(&p, 1, kLimitMs) == 1;
    EXPECT_TRUE(ended);
    if (!ended)
        ::kill(agentPid, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PIDFD, static_cast<id_t>(agent.Get()), &info, WEXITED);
    EXPECT_EQ(info.si_code, CLD_EXITED); // an orderly end
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Starts an agent program by hand, with `fd` (when not -1) as its descriptor 3; answers its exit status,
// or -1 when it did not end in time.
int RunByHand(const char* program, int fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, agentlink::kAgentServiceFd);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    int error = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -2;
    UniqueFd pidfd = agentlink::OpenPidfd(pid);
    pollfd p{pidfd.Get(), POLLIN, 0};
    if (::poll(&p, 1, kLimitMs) != 1)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AgentByHand, AnswersMinusOneToItsInitAndExits) {
    UniqueFd notASocket(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    for (const char* program : {VELL_BUNDLE_DIR "/Toxwell32", VELL_TEST_AGENT}) {
        EXPECT_EQ(RunByHand(program, -1), 1) << program;
        EXPECT_EQ(RunByHand(program, notASocket.Get()), 1) << program;
    }
}

// The check-in of the agent as the test's server saw it.
struct SeenCheckIn {
    int32_t pid;
    bool hadPort;
    bool expectedReply;
};
std::mutex gCheckInMutex;
std::condition_variable gCheckInSeen;
std::optional<SeenCheckIn> gCheckIn;

bool RecordingDemux(const agentlink::Message& request, agentlink::Message& reply) {
    if (request.Id() == agentlink::kHostApiCheckIn) {
        UniqueFd port;
        int32_t pid = 0;
        bool read = agentlink::ReadHostApiCheckIn(request, port, pid);
        std::lock_guard lock(gCheckInMutex);
        gCheckIn = SeenCheckIn{read ? pid : 0, port.Valid(), request.Field<uint32_t>(12) != 0};
        gCheckInSeen.notify_all();
    }
    return agentlink::HostApiSubsystem_server(request, reply);
}

// The agent's side of the check-in, with this test in the plug-in's place.
class AgentCheckIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(agentlink::SpawnAgent({VELL_TEST_AGENT}, agent), 0);
        peer = agent.Identity();
        page = SharedPage();
        ASSERT_TRUE(page.Valid());
        init = agentlink::MakeSocketPair();
        std::lock_guard lock(gCheckInMutex);
        gCheckIn.reset(); // a check-in of an earlier agent is not this one's
    }
    void TearDown() override { agentlink::TerminateAgent(agent); }

    // The next record on `fd`, from the agent.
    agentlink::ReceivedRecord Next(int fd) {
        agentlink::ReceivedRecord record;
        EXPECT_EQ(agentlink::ReceiveRecord(fd, peer, record, kLimitMs, agent.pidfd->Get()).code(), 0);
        return record;
    }

    agentlink::AgentProcess agent;
    agentlink::PeerIdentity peer;
    UniqueFd page;
    agentlink::SocketPair init;
};

TEST_F(AgentCheckIn, FollowsTheOrderOfTheHandshake) {
    int service = agent.servicePort.Get();
    ASSERT_EQ(agentlink::SendPortMessage(agentlink::kCheckInInitPort, init.second.Get(), service).code(), 0);
    ASSERT_EQ(agentlink::SendPortMessage(agentlink::kCheckInSharedPage, page.Get(), service).code(), 0);

    // The agent's server port comes first, then (after the plug-in's server port) its process id.
    agentlink::ReceivedRecord serverPort = Next(init.first.Get());
    EXPECT_EQ(serverPort.message.Id(), agentlink::kCheckInServerPort);
    EXPECT_EQ(serverPort.message.body.size(), sizeof(agentlink::PortHandOverMessage));
    ASSERT_EQ(serverPort.message.ports.size(), 1u);

    // This test serves the agent's host-API messages as the plug-in does, noting the check-in.
    auto server = std::make_shared<agentlink::RPCServer>("test.plugin", &RecordingDemux);
    ASSERT_EQ(server->Start().code(), 0);
    ASSERT_EQ(
        agentlink::SendPortMessage(agentlink::kCheckInServerPort, server->SendRightFor(peer), service).code(),
        0);
    agentlink::ReceivedRecord pidText = Next(init.first.Get());
    EXPECT_EQ(pidText.message.Id(), 0);
    ASSERT_EQ(pidText.message.blocks.size(), 1u);
    // Its process id in decimal, then the build identity it carries, each with its zero.
    const agentlink::Block& block = pidText.message.blocks[0];
    EXPECT_EQ(std::string(block.begin(), block.end()),
              std::to_string(agent.pid) + '\0' + std::string(agentlink::BuildIdentity()) + '\0');

    // Once its Init has answered 57, the agent checks in on the plug-in's server: HostApi_CheckIn with its
    // server port and process id, one-way.
    std::unique_lock lock(gCheckInMutex);
    ASSERT_TRUE(gCheckInSeen.wait_for(lock, std::chrono::milliseconds(kLimitMs),
                                      [] { return gCheckIn.has_value(); }));
    EXPECT_EQ(gCheckIn->pid, agent.pid);
    EXPECT_TRUE(gCheckIn->hadPort);
    EXPECT_FALSE(gCheckIn->expectedReply);
    lock.unlock();
    agentlink::TerminateAgent(agent); // served to its end: its shutdown releases what it made here
    server->Stop();

    // The page is the agent's globals record: it is mapped and written by the agent, read here.
    void* mapped = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, page.Get(), 0);
    ASSERT_NE(mapped, MAP_FAILED);
    ::munmap(mapped, 4096);
}

TEST_F(AgentCheckIn, APortOutOfOrderFailsTheAgentsInit) {
    int service = agent.servicePort.Get();
    // The page where the init port belongs, and the init port where the page belongs.
    ASSERT_EQ(agentlink::SendPortMessage(agentlink::kCheckInSharedPage, page.Get(), service).code(), 0);
    ASSERT_EQ(agentlink::SendPortMessage(agentlink::kCheckInInitPort, init.second.Get(), service).code(), 0);
    ASSERT_TRUE(agentlink::WaitForEnd(agent, kLimitMs));
    EXPECT_EQ(agent.exitStatus, 1);
}

TEST_F(AgentCheckIn, AClientThatCannotConnectFailsTheAgentsInit) {
    int service = agent.servicePort.Get();
    ASSERT_EQ(agentlink::SendPortMessage(agentlink::kCheckInInitPort, init.second.Get(), service).code(), 0);
    ASSERT_EQ(agentlink::SendPortMessage(agentlink::kCheckInSharedPage, page.Get(), service).code(), 0);
    agentlink::ReceivedRecord serverPort = Next(init.first.Get());
    ASSERT_EQ(serverPort.message.Id(), agentlink::kCheckInServerPort);
    // The plug-in goes away before it hands over its server port: the agent's server has started but
    // its client cannot connect, so its Init must not succeed.
    agent.servicePort.Reset();
    ASSERT_TRUE(agentlink::WaitForEnd(agent, kLimitMs));
    EXPECT_EQ(agent.exitStatus, 1);
}

} // namespace
} // namespace vell::agent
