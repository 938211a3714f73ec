#include "media/bodies/media_engine.h"

#include "base/temporary_items.h"
#include "media/framework/temporary_items.h"
#include "media/testing/media_fixtures.h"
#include "testing/file_test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace vell::bodies {
namespace {

namespace fs = std::filesystem;
using testing::Listing;

// At its start the engine removes what an agent that ended left in the temporary-items folder: the
// result file it reserved and never filled, its named temporaries (a copy's folder among them). A
// running agent's reserved file, and a finished result of either (a host may still refer to it), stay.
TEST(MediaEngine, ItsStartRemovesWhatEndedAgentsLeftInTheTemporaryItems) {
    testing::MediaFolder folder;
    const fs::path items = *TemporaryItemsFolder();
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) {
        Result<std::string> abandoned = media::CreateTemporaryFile(".mov");
        Result<std::string> finished = media::CreateTemporaryFile(".wav");
        if (finished)
            testing::WriteFile(*finished, {'R', 'I', 'F', 'F'});
        _exit(abandoned && finished ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(ended, &status, 0), ended);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string process = std::to_string(ended);
    testing::WriteFile((items / (".vell-new-" + process + "-000000000001")).string(), {'x'});
    fs::create_directories(items / (".vell-copy-" + process + "-000000000002") / "inner");
    Result<std::string> running = media::CreateTemporaryFile(".mov");
    ASSERT_TRUE(running);
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(items))
        before.push_back(entry.path().filename().string());
    ASSERT_EQ(before.size(), 5u) << Listing(items);

    ASSERT_TRUE(StartMediaEngine(57));
    StopMediaEngine();
    const std::string left = Listing(items);
    EXPECT_EQ(std::count(left.begin(), left.end(), ' '), 1) << left;
    EXPECT_NE(left.find(fs::path(*running).filename().string()), std::string::npos) << left;
    EXPECT_NE(left.find(".wav"), std::string::npos) << "the finished result: " << left;
}

} // namespace
} // namespace vell::bodies
