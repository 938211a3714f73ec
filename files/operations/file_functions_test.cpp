// What the calculation scripts (testing/calculations/) cannot show of the file functions: the plug-in in a
// host session, in a sandbox with its own home folder and volumes folder. The default folder is the
// volume Data.
#include "files/operations/item_info.h"
#include "testing/file_test_support.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::files {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

std::string Q(const std::string& text) {
    return testing::CalcTextLiteral(text);
}

class FileFunctions : public testing::PluginSessionTest {
protected:
    void SetUp() override {
        PluginSessionTest::SetUp();
        fs::create_directories(Data() / "Pics");
        WriteFile(Data() / "a.txt", "alpha");
        WriteFile(Data() / "b.txt", "bravo");
        ASSERT_EQ(session->Init(), 57);
        ASSERT_EQ(Eval("Vell_SetDefaultFolder ( \"/Data/\" )"), "");
    }

    fs::path Data() const { return box.Data(); }

    // Calls a function with text arguments.
    std::string Call(const std::string& function, std::initializer_list<std::string> texts) {
        std::string calculation = function + " (";
        bool first = true;
        for (const std::string& text : texts) {
            calculation += (first ? " " : " ; ") + Q(text);
            first = false;
        }
        return Eval(calculation + " )");
    }

    testing::Sandbox box;
};

// The list holds whole names only: a cut name would name another volume.
TEST_F(FileFunctions, ListDisksKeepsWholeNames) {
    for (char c : std::string("ABCDEF"))
        fs::create_directories(box.Volumes() / (std::string(1, c) + std::string(99, 'v')));
    std::string disks = Eval("Vell_ListDisks");
    EXPECT_LE(disks.size(), 499u);
    EXPECT_EQ(disks.substr(0, 11), "Linux|Avvvv");
    size_t last = disks.rfind('|');
    EXPECT_EQ(disks.size() - last - 1, 100u) << disks;
}

// The type and creator are kept in the file's extended attributes, where the file system has them.
TEST_F(FileFunctions, GetItemInfoAnswersTheTypeAndCreator) {
    if (WriteTypeCreator((Data() / "a.txt").string(), {FourCC("TEXT"), FourCC("ttxt")}) != 0)
        GTEST_SKIP() << "no extended attributes here";
    std::string info = Call("Vell_GetItemInfo", {"a.txt"});
    EXPECT_NE(info.find("\rType: TEXT\rCreator: ttxt\r"), std::string::npos) << info;
    // The step answers them as hexadecimal numbers.
    EXPECT_EQ(Eval("Perform ( \"Get Item Property\" ; $r ; \"a.txt\" ; 60 )"), "74747874");
    EXPECT_EQ(Eval("Perform ( \"Get Item Property\" ; $r ; \"a.txt\" ; 61 )"), "54455854");
}

} // namespace
} // namespace vell::files
