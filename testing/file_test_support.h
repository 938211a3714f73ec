// A sandbox for the tests of paths and file functions: a temporary folder with a home folder and a
// volumes folder, and the environment pointing at them while the sandbox lives. Nothing outside the
// temporary folder is touched; it is removed (without following links) at the end.
#pragma once

#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace vell::testing {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// <tmp>/vell-XXXXXX/ with home/ (HOME), Volumes/ (the volumes folder, holding the volume Data), and
// the settings of the boot volume's name ("Linux"), the trash (left to XDG_DATA_HOME in home/) and the
// opener (a script that records its arguments in opened.txt instead of opening anything).
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "vell-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root_ = fs::canonical(pattern);
        fs::create_directories(Home());
        fs::create_directories(Volumes() / "Data");
        std::string opener = (root_ / "opener.sh").string();
        WriteFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                              (root_ / "opened.txt").string() + "\"\n");
        fs::permissions(opener, fs::perms::owner_all);
        env_.push_back(std::make_unique<ScopedEnv>("HOME", Home().c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("VELLARION_VOLUMES_FOLDER", Volumes().c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("VELLARION_BOOT_VOLUME_NAME", "Linux"));
        env_.push_back(std::make_unique<ScopedEnv>("VELLARION_TRASH_FOLDER", nullptr));
        env_.push_back(std::make_unique<ScopedEnv>("VELLARION_OPENER", opener.c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", nullptr));
        env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", nullptr));
        env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", root_.c_str()));
    }
    ~Sandbox() {
        env_.clear();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const fs::path& Root() const { return root_; }
    fs::path Home() const { return root_ / "home"; }
    fs::path Volumes() const { return root_ / "Volumes"; }
    fs::path Data() const { return Volumes() / "Data"; }
    fs::path OpenedLog() const { return root_ / "opened.txt"; }

    // The root in the database's path style on the boot volume: "/Linux/<tmp>/vell-XXXXXX".
    std::string FMRoot() const { return "/Linux" + root_.string(); }

private:
    fs::path root_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

} // namespace vell::testing
