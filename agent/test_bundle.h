// A plug-in bundle made for a test in a folder of its own: the built bundle's plug-in module, strings and
// launch-agent template, with a program of the test's choice as the bundle's agent.
#pragma once

#include "agentlink/build_identity.h"
#include "agentlink/launch_agent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace vell::agent {

class TestBundle {
public:
    enum class Agent {
        kLink,               // a link to the program
        kCopy,               // a copy: a file of this bundle's own
        kCopyOfAnotherBuild, // a copy that names another build identity at its check-in
    };

    explicit TestBundle(const std::string& agentProgram, Agent agent = Agent::kLink) {
        char pattern[] = "/tmp/vellarion-bundle-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("no bundle folder");
        path_ = pattern;
        const std::filesystem::path built = VELL_BUNDLE_DIR;
        std::filesystem::create_symlink(built / "Vellarion.so", path_ + "/Vellarion.so");
        // Copies: the plug-in does not follow a link in place of the launch-agent template.
        for (const char* name : {"Localizable.strings", agentlink::kAgentLaunchdPlistName})
            std::filesystem::copy_file(built / name, path_ + "/" + name);
        const std::string program = AgentPath();
        if (agent == Agent::kLink) {
            std::filesystem::create_symlink(agentProgram, program);
            return;
        }
        std::ifstream in(agentProgram, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (agent == Agent::kCopyOfAnotherBuild && ReplaceIdentity(bytes) == 0)
            throw std::runtime_error("the agent carries no build identity: " + agentProgram);
        std::ofstream(program, std::ios::binary) << bytes;
        ::chmod(program.c_str(), 0755);
    }
    ~TestBundle() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

    const std::string& Path() const { return path_; }
    std::string AgentPath() const { return agentlink::BundleAgentPath(path_); }

private:
    // Replaces this build's identity in the program's bytes by another of the same length; answers how
    // many places held it.
    static int ReplaceIdentity(std::string& bytes) {
        const std::string own(agentlink::BuildIdentity());
        std::string other = own;
        const size_t digits = other.find(':') + 1;
        std::transform(other.begin() + static_cast<std::ptrdiff_t>(digits), other.end(),
                       other.begin() + static_cast<std::ptrdiff_t>(digits),
                       [](char c) { return c == '0' ? '1' : '0'; });
        int count = 0;
        for (size_t at = bytes.find(own); at != std::string::npos; at = bytes.find(own, at + own.size())) {
            bytes.replace(at, own.size(), other);
            ++count;
        }
        return count;
    }

    std::string path_;
};

} // namespace vell::agent
