// One host-API round trip through the agent link (the agent's client stub, the transport, the plug-in's
// demux and the host's library) against a bare SOCK_SEQPACKET ping-pong between two processes, in the
// same run. Each is measured in many short repetitions, the two interleaved in a random order, so that a
// change of the machine's load falls on both alike; prints the median of each with its spread and the
// ratio of the medians (the goal is at most 1.5).
#include "agentlink/endpoints.h"
#include "agentlink/link_channel.h"
#include "agentlink/messages/hostapi_messages.h"
#include "agentlink/messages/object_table.h"
#include "agentlink/transport.h"
#include "hostapi/host.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vell;

// A child process, ended when its setup socket closes.
struct Child {
    pid_t pid = -1;
    UniqueFd setup;

    ~Child() {
        setup.Reset();
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
};

// The bare round trip: a 44-byte request, a 48-byte reply.
void BareEcho(int fd) {
    char buffer[256];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            ::_exit(0);
        ::send(fd, buffer, 48, MSG_NOSIGNAL);
    }
}

void BM_BareSeqpacketPingPong(benchmark::State& state) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::close(fds[0]);
        BareEcho(fds[1]);
    }
    ::close(fds[1]);
    child.setup.Reset(fds[0]);
    char request[44] = {};
    char reply[256];
    for (auto _ : state) {
        ::send(fds[0], request, sizeof request, MSG_NOSIGNAL);
        benchmark::DoNotOptimize(::recv(fds[0], reply, sizeof reply, 0));
    }
}

// The plug-in's side in a child process: its server endpoint with the host-API demux, a text handed out,
// and the send right and the text's handle sent to the parent.
[[noreturn]] void ServeHostApi(int setup, pid_t parent) {
    host::Text text("a text of some length");
    agentlink::AgentObjectHandle handle = agentlink::HandOut(text.get(), agentlink::kKindText);
    auto server = std::make_shared<agentlink::RPCServer>("bench.server", &agentlink::HostApiSubsystem_server);
    if (!server->Start().ok())
        ::_exit(1);
    int door = server->SendRightFor({parent, ::getuid()});
    agentlink::Message message;
    message.body.resize(sizeof handle);
    std::memcpy(message.body.data(), &handle, sizeof handle);
    message.ports.emplace_back(::dup(door));
    if (!agentlink::SendRecord(setup, message, 0).ok())
        ::_exit(1);
    char byte;
    while (::recv(setup, &byte, 1, 0) > 0) {
    }
    server->Stop();
    ::_exit(0);
}

void BM_HostApiRoundTripThroughTheLink(benchmark::State& state) {
    agentlink::SocketPair setup = agentlink::MakeSocketPair();
    pid_t parent = ::getpid();
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        setup.first.Reset();
        ServeHostApi(setup.second.Get(), parent);
    }
    setup.second.Reset();
    agentlink::ReceivedRecord record;
    if (!agentlink::ReceiveRecord(setup.first.Get(), {child.pid, ::getuid()}, record, 10000).ok() ||
        record.message.ports.size() != 1) {
        state.SkipWithError("the serving process did not start");
        return;
    }
    agentlink::AgentObjectHandle handle;
    std::memcpy(&handle, record.message.body.data(), sizeof handle);
    auto pidfd = std::make_shared<UniqueFd>(agentlink::OpenPidfd(child.pid));
    agentlink::LinkChannel channel(std::move(record.message.ports[0]), {child.pid, ::getuid()}, pidfd);
    child.setup = std::move(setup.first);
    for (auto _ : state) {
        uint32_t size = 0;
        HostExceptionRecord error{};
        if (agentlink::HostApi_Text_GetSize(channel, handle, &size, &error) != 0 || size == 0) {
            state.SkipWithError("the round trip failed");
            break;
        }
        benchmark::DoNotOptimize(size);
    }
}

BENCHMARK(BM_BareSeqpacketPingPong)->UseRealTime();
BENCHMARK(BM_HostApiRoundTripThroughTheLink)->UseRealTime();

// Keeps the time per iteration of every repetition, to print their medians and ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    // The repetitions' times of a benchmark, sorted (none when it did not run).
    std::vector<double> Times(const std::string& name) const {
        auto found = times_.find(name);
        std::vector<double> times = found == times_.end() ? std::vector<double>{} : found->second;
        std::sort(times.begin(), times.end());
        return times;
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

double Median(const std::vector<double>& sorted) {
    const size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    // Repetitions interleaved at random unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=21",
                interleaving = "--benchmark_enable_random_interleaving=true",
                minTime = "--benchmark_min_time=0.05";
    for (std::string* option : {&repetitions, &interleaving, &minTime}) {
        const std::string name = option->substr(0, option->find('='));
        bool given = false;
        for (int i = 1; i < argc; ++i)
            given = given || std::string(argv[i]).rfind(name, 0) == 0;
        if (!given)
            arguments.push_back(option->data());
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::vector<double> bare = reporter.Times("BM_BareSeqpacketPingPong");
    const std::vector<double> link = reporter.Times("BM_HostApiRoundTripThroughTheLink");
    if (!bare.empty() && !link.empty() && bare.front() > 0) {
        const double bareMedian = Median(bare);
        std::printf(
            "bare ping-pong: median %.0f ns (%.0f-%.0f); link round trip: median %.0f ns (%.0f-%.0f); "
            "%zu and %zu repetitions\n",
            bareMedian, bare.front(), bare.back(), Median(link), link.front(), link.back(), bare.size(),
            link.size());
        std::printf(
            "link round trip / bare ping-pong: %.2f (%.2f-%.2f against the bare median; goal: at most 1.5)\n",
            Median(link) / bareMedian, link.front() / bareMedian, link.back() / bareMedian);
    }
    benchmark::Shutdown();
    return 0;
}
