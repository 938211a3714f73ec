// The file and folder functions and their script steps end to end: the plug-in in a host session, in a
// sandbox with its own home folder and volumes folder. The default folder is the volume Data.
#include "core/plugin_test_support.h"
#include "files/file_test_support.h"
#include "files/operations/item_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace vell {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::WriteFile;

std::string Q(const std::string& text) {
    return CalcTextLiteral(text);
}

class FileFunctions : public PluginSessionTest {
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

    // The reference text of a path as the functions write it ("/Linux/tmp/..." on the boot volume).
    std::string BootReference(const fs::path& path) const { return "/Linux" + path.string(); }

    testing::Sandbox box;
};

TEST_F(FileFunctions, TheDefaultFolderStartsAtTheBootVolumesRoot) {
    session.reset();
    Registry().Reset();
    session.emplace(VELL_BUNDLE_DIR);
    ASSERT_EQ(session->Init(), 57);
    EXPECT_EQ(Eval("Vell_GetDefaultFolder"), "/Linux");
}

TEST_F(FileFunctions, SetDefaultFolder) {
    EXPECT_EQ(Eval("Vell_GetDefaultFolder"), "/Data");
    EXPECT_EQ(Eval("Vell_SetDefaultFolder ( \".T\" )"), "");
    EXPECT_EQ(Eval("Vell_GetDefaultFolder"), BootReference(box.Root()));
    EXPECT_EQ(Call("Vell_SetDefaultFolder", {"/Data/a.txt"}), ""); // a file sets its folder
    EXPECT_EQ(Eval("Vell_GetDefaultFolder"), "/Data");

    // Failures keep the old default folder.
    EXPECT_EQ(Eval("Vell_SetDefaultFolder ( \"nosuchfolder/\" )"), "$-43:Failed to set default path");
    EXPECT_EQ(Eval("Vell_SetDefaultFolder ( \"q/nosuchfolder/\" )"), "$-43:Failed to set default path");
    EXPECT_EQ(Eval("Vell_SetDefaultFolder ( 5 )"), "$20102:Parameter path must be text");
    EXPECT_EQ(Eval("Vell_SetDefaultFolder ( \".Q\" )"),
              "$20103:Unrecognized code - must be A, D, F, O, P, R, S, T, U, V, X, @, d, m, p, or v");
    EXPECT_EQ(Eval("Vell_SetDefaultFolder ( \".U\" )"), "$0:Cancel");
    EXPECT_EQ(Eval("Vell_GetDefaultFolder"), "/Data");

    EXPECT_EQ(Eval("Perform ( \"Set Default Folder\" ; $r ; \"Pics\" )"), "");
    EXPECT_EQ(Eval("Perform ( \"Get Default Folder\" ; $r )"), "/Data/Pics");
    EXPECT_EQ(Eval("Perform ( \"Set Default Folder\" ; $r ; 5 )"), "$20102:Parameter Where must be text");
}

TEST_F(FileFunctions, SetDefaultFolderFromAChosenFile) {
    WriteFile(box.Root() / "answers.txt", "choose-file = " + (Data() / "Pics" / "p.jpg").string() + "\n");
    WriteFile(Data() / "Pics" / "p.jpg", "jpeg");
    ScopedEnv answers("VELLARION_ANSWERS", (box.Root() / "answers.txt").c_str());
    EXPECT_EQ(Eval("Vell_SetDefaultFolder ( \".VPick a picture\" )"), "p.jpg");
    EXPECT_EQ(Eval("Vell_GetDefaultFolder"), "/Data/Pics");
}

TEST_F(FileFunctions, GetPathAndGetName) {
    fs::create_directories(Data() / "x" / "y");
    WriteFile(Data() / "x" / "y" / "c.txt", "charlie");
    EXPECT_EQ(Call("Vell_GetPath", {"x/y/c.txt"}), "/Data/x/y/c.txt");
    EXPECT_EQ(Eval("Vell_GetPath ( \"x/y/c.txt\" ; 1 )"), "/Data/x/y");
    EXPECT_EQ(Eval("Vell_GetPath ( \"x/y/c.txt\" ; 2 )"), "/Data/x");
    EXPECT_EQ(Eval("Vell_GetPath ( \"x/y/c.txt\" ; 1000000000 )"), "/Data");
    EXPECT_EQ(Eval("Vell_GetPath ( \"x/y/c.txt\" ; -3 )"), "/Data/x/y/c.txt");
    EXPECT_EQ(Eval("Vell_GetPath ( \"missing.txt\" ; 1 )"), "/Data"); // a missing item is accepted
    EXPECT_EQ(Call("Vell_GetPath", {"file:a.txt"}), "$-50:Not a file path reference");
    EXPECT_EQ(Call("Vell_GetPath", {"q/r/s.txt"}), "/Data/q/r/s.txt");
    EXPECT_EQ(Call("Vell_GetPath", {"a.txt/s.txt"}), "$-120:Not a file path reference");
    EXPECT_EQ(Eval("Vell_GetPath ( FileRef ( " + Q((Data() / "a.txt").string()) + " ) )"),
              "/Data/a.txt"); // normalised: the volume that holds it

    EXPECT_EQ(Call("Vell_GetName", {"x/y/c.txt"}), "c.txt");
    EXPECT_EQ(Call("Vell_GetName", {"x/y/"}), "y");
    EXPECT_EQ(Call("Vell_GetName", {"/Data"}), "Data");
    EXPECT_EQ(Call("Vell_GetName", {"new.txt"}), "new.txt");
    EXPECT_EQ(Call("Vell_GetName", {".W"}), "$-50:Not a file path reference");
}

TEST_F(FileFunctions, ListDisksListsTheBootVolumeThenTheVolumesFolder) {
    fs::create_directories(box.Volumes() / "Zeta");
    std::string disks = Eval("Vell_ListDisks");
    EXPECT_EQ(disks.substr(0, 15), "Linux|Data|Zeta") << disks;
}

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

TEST_F(FileFunctions, ListFolderIsSortedBytewise) {
    WriteFile(Data() / "B.txt", "B");
    WriteFile(Data() / ".hidden", "h");
    fs::create_symlink(Data() / "a.txt", Data() / "l");
    EXPECT_EQ(Eval("Vell_ListFolder ( \"\" ; 0 )"), "B.txt\ra.txt\rb.txt");
    EXPECT_EQ(Eval("Vell_ListFolder ( \"/Data\" ; \"yes\" )"),
              "~.hidden\rB.txt\r\xC6\x92Pics\ra.txt\rb.txt\r^l");
    EXPECT_EQ(Eval("Vell_ListFolder ( \"Pics\" ; 1 )"), "");
    EXPECT_EQ(Eval("Vell_ListFolder ( \"a.txt\" ; 1 )"),
              "$-1407:ListFolder requires destination directory, not file");
    EXPECT_EQ(Eval("Vell_ListFolder ( \"none/\" ; 1 )"), "$-43:ListFolder failed");
    EXPECT_EQ(Eval("Vell_ListFolder ( \"\" ; FileRef ( " + Q((Data() / "a.txt").string()) + " ) )"),
              "$-50:The listAll argument must be Boolean, Number or Text");
}

TEST_F(FileFunctions, GetItemInfo) {
    struct tm moment {};
    moment.tm_year = 2020 - 1900;
    moment.tm_mon = 0;
    moment.tm_mday = 2;
    moment.tm_hour = 3;
    moment.tm_min = 4;
    moment.tm_sec = 5;
    moment.tm_isdst = -1;
    const struct timespec times[2] = {{mktime(&moment), 0}, {mktime(&moment), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (Data() / "a.txt").c_str(), times, 0), 0);

    std::string info = Call("Vell_GetItemInfo", {"a.txt"});
    EXPECT_EQ(info.substr(0, 9), "Created: ") << info;
    EXPECT_NE(info.find("\rModified: 02-01-2020 03:04:05\rInvisible: 0\rDirectory: 0\rData size (b): 5\r"
                        "Resource size (b): 0\rLocked: 0\rAlias: 0\r"),
              std::string::npos)
        << info;
    if (WriteTypeCreator((Data() / "a.txt").string(), {FourCC("TEXT"), FourCC("ttxt")}) == 0)
        EXPECT_NE(Call("Vell_GetItemInfo", {"a.txt"}).find("\rType: TEXT\rCreator: ttxt\r"),
                  std::string::npos);
    else
        EXPECT_NE(info.find("\rType: 00000000\rCreator: 00000000\r"), std::string::npos) << info;

    std::string folder = Call("Vell_GetItemInfo", {"Pics"});
    EXPECT_NE(folder.find("\rInvisible: 0\rDirectory: 1\r"), std::string::npos) << folder;
    EXPECT_EQ(folder.find("Data size"), std::string::npos);
    fs::permissions(Data() / "b.txt", fs::perms::owner_read);
    EXPECT_NE(Call("Vell_GetItemInfo", {"b.txt"}).find("\rLocked: 1\r"), std::string::npos);
    fs::create_symlink(Data() / "a.txt", Data() / "Pics" / ".l");
    EXPECT_NE(Call("Vell_GetItemInfo", {"Pics/.l"}).find("\rInvisible: 1\r"), std::string::npos);
    EXPECT_NE(Call("Vell_GetItemInfo", {"Pics/.l"}).find("\rAlias: 1\r"), std::string::npos);
    EXPECT_EQ(Call("Vell_GetItemInfo", {"none.txt"}), "$-43:ItemInfo failed");
}

TEST_F(FileFunctions, GetItemProperty) {
    fs::create_symlink(Data() / "a.txt", Data() / "Pics" / ".l");
    fs::create_directory_symlink(Data() / "Pics", Data() / "pics-link");
    auto property = [&](const std::string& item, const std::string& number) {
        return Eval("Perform ( \"Get Item Property\" ; $r ; " + Q(item) + " ; " + number + " )");
    };
    EXPECT_EQ(property("a.txt", "40"), "5");
    EXPECT_EQ(property("a.txt", "21"), "0");
    EXPECT_EQ(property("Pics", "21"), "1");
    EXPECT_EQ(property("Pics/.l", "20"), "1");
    EXPECT_EQ(property("pics-link", "20"), "1");
    EXPECT_EQ(property("Pics/.l", "22"), "1");
    EXPECT_EQ(property("a.txt", "22"), "0");
    EXPECT_EQ(property("a.txt", "23"), "0");
    EXPECT_EQ(property("a.txt", "60"), "00000000");
    EXPECT_EQ(property("a.txt", "41"), "$-4:Get Item Property Failed");
    EXPECT_EQ(property("a.txt", "99"), "");
    EXPECT_EQ(property("a.txt", "\"40\""), "$-50:Property must be a Number.");
    EXPECT_EQ(property("none.txt", "40"), "$-43:ItemInfo failed");
    EXPECT_NE(property("a.txt", "2").find('/'), std::string::npos); // a timestamp
}

// Property 3 ("Access Date") answers the modification date, not the time of the last read.
TEST_F(FileFunctions, TheAccessDateIsTheModificationDate) {
    const struct timespec times[2] = {{988'000'000, 0}, {1'577'934'245, 0}}; // 2001, 2020
    ASSERT_EQ(utimensat(AT_FDCWD, (Data() / "a.txt").c_str(), times, 0), 0);
    const std::string modified = Eval("Perform ( \"Get Item Property\" ; $r ; \"a.txt\" ; 2 )");
    EXPECT_NE(modified.find("2020"), std::string::npos) << modified;
    EXPECT_EQ(Eval("Perform ( \"Get Item Property\" ; $r ; \"a.txt\" ; 3 )"), modified);
}

TEST_F(FileFunctions, CopyItem) {
    EXPECT_EQ(Call("Vell_CopyItem", {"a.txt", "Pics", "0"}), "");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "a.txt"), "alpha");
    EXPECT_EQ(Call("Vell_CopyItem", {"b.txt", "Pics/a.txt", "0"}), "$-48:CopyItem failed");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "a.txt"), "alpha");
    EXPECT_EQ(Call("Vell_CopyItem", {"b.txt", "Pics/a.txt", "yes"}), "");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "a.txt"), "bravo");

    EXPECT_EQ(Call("Vell_CopyItem", {"a.txt", "Pics/b", "0"}), ""); // a new name in an existing folder
    EXPECT_EQ(ReadFile(Data() / "Pics" / "b"), "alpha");
    EXPECT_EQ(Call("Vell_CopyItem", {"a.txt", "nofolder/b", "0"}), "$-1407:Destination directory must exist");
    EXPECT_EQ(Call("Vell_CopyItem", {"none.txt", "Pics", "0"}), "$-43:Source item not found");
    EXPECT_EQ(Call("Vell_CopyItem", {"a.txt", "file:x", "0"}), "$-50:CopyItem failed");
    EXPECT_EQ(Eval("Vell_CopyItem ( \"a.txt\" ; \"Pics/n.txt\" ; FileRef ( " +
                   Q((Data() / "a.txt").string()) + " ) )"),
              "$-50:Replace must be either Number, Boolean, or Text.");

    // A folder with its contents; a link inside stays a link.
    fs::create_directories(Data() / "Tree" / "sub");
    WriteFile(Data() / "Tree" / "sub" / "deep.txt", "deep");
    fs::create_symlink("sub/deep.txt", Data() / "Tree" / "link");
    EXPECT_EQ(Call("Vell_CopyItem", {"Tree", "Pics", "0"}), "");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "Tree" / "sub" / "deep.txt"), "deep");
    EXPECT_EQ(fs::read_symlink(Data() / "Pics" / "Tree" / "link"), "sub/deep.txt");

    EXPECT_EQ(Eval("Perform ( \"Copy Item\" ; $r ; \"a.txt\" ; \"Pics/step.txt\" ; 1 )"), "");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "step.txt"), "alpha");
}

// Copying onto the source itself must not delete it, and a folder copied into itself is refused.
TEST_F(FileFunctions, CopyOntoItselfKeepsTheSource) {
    EXPECT_EQ(Call("Vell_CopyItem", {"a.txt", "a.txt", "1"}), "$-48:CopyItem failed");
    EXPECT_EQ(Call("Vell_CopyItem", {"a.txt", "/Data/", "1"}), "$-48:CopyItem failed");
    EXPECT_EQ(ReadFile(Data() / "a.txt"), "alpha");
    fs::create_symlink(Data(), box.Home() / "data-link");
    EXPECT_EQ(Call("Vell_CopyItem", {"a.txt", BootReference(box.Home() / "data-link"), "1"}),
              "$-48:CopyItem failed");
    EXPECT_EQ(ReadFile(Data() / "a.txt"), "alpha");

    EXPECT_EQ(Call("Vell_CopyItem", {"Pics", "Pics", "1"}), "$-50:CopyItem failed");
    EXPECT_EQ(Call("Vell_CopyItem", {"/Data", "Pics/", "0"}), "$-50:CopyItem failed");
    EXPECT_TRUE(fs::is_empty(Data() / "Pics"));
}

// A replacing copy that fails half-way leaves the item it was to replace as it was.
TEST_F(FileFunctions, AFailedReplacingCopyKeepsTheOldItem) {
    fs::create_directories(Data() / "Src");
    WriteFile(Data() / "Src" / "one.txt", "one");
    // A socket cannot be copied: the copy of the folder fails after its first file.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = (Data() / "Src" / "zz.sock").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);

    fs::create_directories(Data() / "Pics" / "Src");
    WriteFile(Data() / "Pics" / "Src" / "old.txt", "old");
    EXPECT_EQ(Call("Vell_CopyItem", {"Src", "Pics", "1"}), "$100045:CopyItem failed");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "Src" / "old.txt"), "old");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Data() / "Pics"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Src"}); // no half copy left behind
}

TEST_F(FileFunctions, MoveItem) {
    EXPECT_EQ(Call("Vell_MoveItem", {"a.txt", "Pics"}), "");
    EXPECT_FALSE(fs::exists(Data() / "a.txt"));
    EXPECT_EQ(ReadFile(Data() / "Pics" / "a.txt"), "alpha");

    // Moving onto an existing name never replaces it.
    WriteFile(Data() / "a.txt", "new alpha");
    EXPECT_EQ(Call("Vell_MoveItem", {"a.txt", "Pics"}), "$-48:MoveItem failed");
    EXPECT_EQ(ReadFile(Data() / "a.txt"), "new alpha");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "a.txt"), "alpha");

    EXPECT_EQ(Call("Vell_MoveItem", {"b.txt", "a.txt"}),
              "$-1407:MoveItem requires destination directory, not file");
    EXPECT_EQ(Call("Vell_MoveItem", {"none.txt", "Pics"}),
              "$-43:Item in the first (source) parameter was not found");
    EXPECT_EQ(Call("Vell_MoveItem", {"b.txt", "none/"}),
              "$-43:Folder in the second (destination) parameter was not found");
    EXPECT_EQ(Call("Vell_MoveItem", {"Pics", "Pics"}), "$-50:MoveItem failed");

    EXPECT_EQ(Eval("Perform ( \"Move Item\" ; $r ; \"none.txt\" ; \"Pics\" )"),
              "$-43:Item in the From parameter was not found");
    EXPECT_EQ(Eval("Perform ( \"Move Item\" ; $r ; \"b.txt\" ; \"none/\" )"),
              "$-43:Item in the To parameter was not found");
    EXPECT_EQ(Eval("Perform ( \"Move Item\" ; $r ; \"b.txt\" ; \"Pics\" )"), "");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "b.txt"), "bravo");
}

TEST_F(FileFunctions, DeleteItem) {
    EXPECT_EQ(Call("Vell_DeleteItem", {"a.txt", "0"}), "");
    EXPECT_FALSE(fs::exists(Data() / "a.txt"));
    WriteFile(Data() / "Pics" / "p.jpg", "jpeg");
    EXPECT_EQ(Call("Vell_DeleteItem", {"Pics", "0"}), "$-1302:folderFlag must be set to delete a directory");
    EXPECT_EQ(Eval("Perform ( \"Delete Item\" ; $r ; \"Pics\" ; 0 )"),
              "$-1302:Options must be set to \"Including Folders\" to delete a directory");
    EXPECT_EQ(Call("Vell_DeleteItem", {"Pics", "7"}), "$-50:");
    EXPECT_EQ(Call("Vell_DeleteItem", {"none.txt", "1"}), "$-43:Source item not found");
    EXPECT_TRUE(fs::exists(Data() / "Pics" / "p.jpg"));
    EXPECT_EQ(Call("Vell_DeleteItem", {"Pics", "1"}), "");
    EXPECT_FALSE(fs::exists(Data() / "Pics"));
    EXPECT_EQ(Eval("Perform ( \"Delete Item\" ; $r ; \"b.txt\" ; 1 )"), "");
    EXPECT_FALSE(fs::exists(Data() / "b.txt"));
}

TEST_F(FileFunctions, DeleteToTheTrash) {
    fs::create_directories(Data() / "Old");
    WriteFile(Data() / "Old" / "o.txt", "old");
    EXPECT_EQ(Call("Vell_DeleteItem", {"Old", "2"}), ""); // a folder goes to the trash without the flag
    const fs::path trash = box.Home() / ".local" / "share" / "Trash";
    EXPECT_EQ(ReadFile(trash / "files" / "Old" / "o.txt"), "old");
    std::string record = ReadFile(trash / "info" / "Old.trashinfo");
    EXPECT_EQ(record.substr(0, 18 + (Data() / "Old").string().size()),
              "[Trash Info]\nPath=" + (Data() / "Old").string());
    EXPECT_NE(record.find("\nDeletionDate="), std::string::npos);

    // A second item of the same name gets a free name.
    fs::create_directories(Data() / "Old");
    EXPECT_EQ(Eval("Perform ( \"Delete Item\" ; $r ; \"Old\" ; 2 )"), "");
    EXPECT_TRUE(fs::is_directory(trash / "files" / "Old.2"));
    EXPECT_TRUE(fs::exists(trash / "info" / "Old.2.trashinfo"));
    EXPECT_EQ(Call("Vell_DeleteItem", {"a.txt", "2"}), "");
    EXPECT_EQ(ReadFile(trash / "files" / "a.txt"), "alpha");
}

// An empty path names the default folder, which must never be deleted as a whole; neither may a volume,
// the home folder or a folder that holds it.
TEST_F(FileFunctions, DeleteRefusesEmptyPathsVolumesAndTheHomeFolder) {
    const std::string refused = "$-54:DeleteItem refuses to delete a volume, the home folder, a system "
                                "folder or a folder that holds one";
    EXPECT_EQ(Call("Vell_DeleteItem", {"", "1"}), "$-50:An empty path names no item to delete");
    EXPECT_EQ(Call("Vell_DeleteItem", {"", "2"}), "$-50:An empty path names no item to delete");
    EXPECT_EQ(Call("Vell_DeleteItem", {"/Data", "1"}), refused);
    EXPECT_EQ(Call("Vell_DeleteItem", {"Pics/..", "1"}), refused);
    EXPECT_EQ(Call("Vell_DeleteItem", {".R", "1"}), refused);
    EXPECT_EQ(Call("Vell_DeleteItem", {BootReference(box.Home()), "1"}), refused);
    EXPECT_EQ(Call("Vell_DeleteItem", {BootReference(box.Home()), "2"}), refused);
    EXPECT_EQ(Call("Vell_DeleteItem", {BootReference(box.Root()), "1"}), refused);
    EXPECT_EQ(ReadFile(Data() / "a.txt"), "alpha");
    EXPECT_TRUE(fs::is_directory(box.Home()));
}

// Each volume on its own is refused, and so is the folder that holds them all.
TEST_F(FileFunctions, DeleteRefusesTheFolderThatHoldsTheVolumes) {
    const std::string refused =
        "$-54:DeleteItem refuses to delete a volume, the home folder, a system folder or a folder that holds "
        "one";
    fs::create_directories(box.Volumes() / "Zeta");
    for (const char* flag : {"1", "2"})
        EXPECT_EQ(Call("Vell_DeleteItem", {BootReference(box.Volumes()), flag}), refused) << flag;
    EXPECT_EQ(ReadFile(Data() / "a.txt"), "alpha");
    EXPECT_TRUE(fs::is_directory(box.Volumes() / "Zeta"));
}

// The path is cut at its first return before it is resolved: a first line that is empty names the
// default folder as surely as an empty text, and is refused wherever an item would be deleted, trashed,
// moved, renamed or replaced.
TEST_F(FileFunctions, AnEmptyFirstLineNamesNoItemToChange) {
    WriteFile(Data() / "Pics" / "a.txt", "kept");
    ASSERT_EQ(Eval("Vell_SetDefaultFolder ( \"/Data/Pics\" )"), "");
    const std::string pilcrow = "\xC2\xB6"; // ¶, a return in a text literal
    const struct {
        std::string calculation;
        std::string answer;
    } cases[] = {
        {"Vell_DeleteItem ( \"" + pilcrow + "x\" ; 1 )", "$-50:An empty path names no item to delete"},
        {"Vell_DeleteItem ( \"" + pilcrow + "\" ; 2 )", "$-50:An empty path names no item to delete"},
        {"Perform ( \"Delete Item\" ; $r ; \"" + pilcrow + "x\" ; 1 )",
         "$-50:An empty path names no item to delete"},
        {"Vell_MoveItem ( \"" + pilcrow + "x\" ; \"/Data\" )", "$-50:An empty path names no item to move"},
        {"Vell_RenameItem ( \"" + pilcrow + "x\" ; \"Renamed\" )",
         "$-50:An empty path names no item to rename"},
        {"Vell_CopyItem ( \"/Data/a.txt\" ; \"" + pilcrow + "x\" ; 1 )",
         "$-50:An empty path names no item to replace"},
        {"Vell_ExportField ( \"text\" ; \"" + pilcrow + "a.txt\" ; 1 )",
         "$-50:An empty path names no item to replace"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.calculation), c.answer) << c.calculation;
    EXPECT_EQ(ReadFile(Data() / "Pics" / "a.txt"), "kept");
    EXPECT_FALSE(fs::exists(Data() / "Renamed"));
    EXPECT_EQ(Eval("Vell_GetDefaultFolder"), "/Data/Pics");

    // Without replacing, an empty destination is the default folder as ever.
    EXPECT_EQ(Eval("Vell_CopyItem ( \"/Data/b.txt\" ; \"\" ; 0 )"), "");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "b.txt"), "bravo");
}

// A volume that is not mounted has no path: the item is not looked for from "/" instead. A name too
// long for the record is refused rather than cut to the name of another item.
TEST_F(FileFunctions, DeleteNeverFallsBackToAnotherItem) {
    EXPECT_EQ(Call("Vell_DeleteItem", {"/Gone" + box.Home().string(), "1"}), "$-35:Source item not found");
    EXPECT_TRUE(fs::is_directory(box.Home()));
    const std::string name(127, 'n');
    WriteFile(Data() / name, "kept");
    EXPECT_EQ(Call("Vell_DeleteItem", {name + "xyz", "0"}), "$-1410:Source item not found");
    EXPECT_EQ(ReadFile(Data() / name), "kept");
}

// Removing a folder removes the links in it, never what they point at.
TEST_F(FileFunctions, DeletingAFolderDoesNotFollowLinks) {
    fs::create_directories(box.Home() / "Keep");
    WriteFile(box.Home() / "Keep" / "precious.txt", "precious");
    fs::create_directories(Data() / "Gone");
    fs::create_directory_symlink(box.Home() / "Keep", Data() / "Gone" / "to-keep");
    fs::create_symlink(box.Home() / "Keep" / "precious.txt", Data() / "Gone" / "file-link");
    fs::create_directory_symlink(box.Home(), Data() / "home-link");
    EXPECT_EQ(Call("Vell_DeleteItem", {"Gone", "1"}), "");
    EXPECT_FALSE(fs::exists(Data() / "Gone"));
    EXPECT_EQ(ReadFile(box.Home() / "Keep" / "precious.txt"), "precious");
    EXPECT_EQ(Call("Vell_DeleteItem", {"home-link", "0"}), ""); // a link to the home folder is just a link
    EXPECT_TRUE(fs::is_directory(box.Home() / "Keep"));
}

TEST_F(FileFunctions, RenameItem) {
    EXPECT_EQ(Call("Vell_RenameItem", {"a.txt", "c.txt"}), "");
    EXPECT_EQ(ReadFile(Data() / "c.txt"), "alpha");
    EXPECT_EQ(Call("Vell_RenameItem", {"c.txt", "b.txt"}), "$-48:RenameItem failed"); // never replaces
    EXPECT_EQ(ReadFile(Data() / "c.txt"), "alpha");
    EXPECT_EQ(ReadFile(Data() / "b.txt"), "bravo");
    EXPECT_EQ(Call("Vell_RenameItem", {"c.txt", "c.txt"}), "");

    // A new name cannot move the item out of its folder.
    for (const char* name : {"../escape.txt", "Pics/c.txt", "..", ".", ""})
        EXPECT_EQ(Call("Vell_RenameItem", {"c.txt", name}), "$-37:RenameItem failed") << name;
    EXPECT_EQ(ReadFile(Data() / "c.txt"), "alpha");
    EXPECT_FALSE(fs::exists(box.Volumes() / "escape.txt"));

    EXPECT_EQ(Call("Vell_RenameItem", {"none.txt", "d.txt"}), "$-43:RenameItem failed");
    EXPECT_EQ(Eval("Vell_RenameItem ( \"c.txt\" ; 5 )"), "$-50:newName must be Text");
    EXPECT_EQ(Call("Vell_RenameItem", {"c.txt", std::string(600, 'n')}), "$-1410:RenameItem failed");
    EXPECT_EQ(Eval("Perform ( \"Rename Item\" ; $r ; \"c.txt\" ; 5 )"), "$-50:New Name must be Text");
    EXPECT_EQ(Eval("Perform ( \"Rename Item\" ; $r ; \"c.txt\" ; \"d.txt\" )"), "");
    EXPECT_EQ(ReadFile(Data() / "d.txt"), "alpha");
}

TEST_F(FileFunctions, CreateFolder) {
    EXPECT_EQ(Call("Vell_CreateFolder", {"", "New"}), "");
    EXPECT_TRUE(fs::is_directory(Data() / "New"));
    EXPECT_EQ(Call("Vell_CreateFolder", {"", "New"}), ""); // already there
    EXPECT_EQ(Call("Vell_CreateFolder", {"New", "a/b"}), "");
    EXPECT_TRUE(fs::is_directory(Data() / "New" / "a" / "b"));
    EXPECT_EQ(Call("Vell_CreateFolder", {"", "a.txt"}), "$-48:CreateFolder failed");

    // New folder names stay inside the folder: no "..", no absolute name, no link on the way.
    for (const char* name : {"../out", "x/../../out", "/out", "a//b", ""})
        EXPECT_EQ(Call("Vell_CreateFolder", {"New", name}), "$-37:CreateFolder failed") << name;
    fs::create_directory_symlink(box.Home(), Data() / "New" / "to-home");
    EXPECT_EQ(Call("Vell_CreateFolder", {"New", "to-home/out"}), "$-48:CreateFolder failed");
    EXPECT_FALSE(fs::exists(box.Home() / "out"));
    EXPECT_FALSE(fs::exists(box.Volumes() / "out"));

    EXPECT_EQ(Call("Vell_CreateFolder", {"a.txt", "x"}),
              "$-1407:CreateFolder requires destination directory, not file");
    EXPECT_EQ(Call("Vell_CreateFolder", {"none/", "x"}), "$-43:CreateFolder failed");
    EXPECT_EQ(Eval("Vell_CreateFolder ( \"\" ; 5 )"), "$-50:The folder name must be Text");
    EXPECT_EQ(Eval("Perform ( \"Create Folder\" ; $r ; \"New\" ; \"Step\" )"), "");
    EXPECT_TRUE(fs::is_directory(Data() / "New" / "Step"));
}

TEST_F(FileFunctions, CreateAlias) {
    EXPECT_EQ(Call("Vell_CreateAlias", {"a.txt", "Pics/a alias"}), "");
    EXPECT_EQ(fs::read_symlink(Data() / "Pics" / "a alias"), Data() / "a.txt");
    EXPECT_EQ(ReadFile(Data() / "Pics" / "a alias"), "alpha");
    EXPECT_EQ(Call("Vell_CreateAlias", {"a.txt", "b.txt"}), "$0:Specified alias file already exists");
    EXPECT_EQ(ReadFile(Data() / "b.txt"), "bravo");
    EXPECT_EQ(Call("Vell_CreateAlias", {"a.txt", "b.txt/x"}),
              "$-120:Error in destination file specification");
    EXPECT_EQ(Call("Vell_CreateAlias", {"a.txt", "none/x"}), "$-43:CreateAlias failed");
    EXPECT_EQ(Call("Vell_CreateAlias", {"none.txt", "x"}), "$-43:CreateAlias failed");
    EXPECT_EQ(Eval("Perform ( \"Create Alias\" ; $r ; \"Pics\" ; \"pics alias\" )"), "");
    EXPECT_EQ(fs::read_symlink(Data() / "pics alias"), Data() / "Pics");
}

class OpenItem : public FileFunctions {
protected:
    // The lines the test opener recorded, once it has written them (it runs on its own, detached).
    std::string Opened(size_t lines) {
        for (int attempt = 0; attempt < 500; ++attempt) {
            std::string text = ReadFile(box.OpenedLog());
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ReadFile(box.OpenedLog());
    }
};

TEST_F(OpenItem, RunsTheOpenerWithThePath) {
    EXPECT_EQ(Call("Vell_OpenItem", {"a.txt"}), "");
    EXPECT_EQ(Opened(1), (Data() / "a.txt").string() + "\n");
    EXPECT_EQ(Eval("Vell_OpenItem ( \"Pics\" ; 2 )"), ""); // the enclosing folder
    EXPECT_EQ(Opened(2), (Data() / "a.txt").string() + "\n" + Data().string() + "\n");
    EXPECT_EQ(Eval("Perform ( \"Open Item\" ; $r ; \"b.txt\" ; 1 )"), "");
    EXPECT_EQ(Opened(3), (Data() / "a.txt").string() + "\n" + Data().string() + "\n" +
                             (Data() / "b.txt").string() + "\n");
}

TEST_F(OpenItem, Errors) {
    EXPECT_EQ(Eval("Vell_OpenItem ( \"a.txt\" ; \"2\" )"), "$-50:Options must be a Number.");
    EXPECT_EQ(Call("Vell_OpenItem", {"none.txt"}), "$-43:OpenItem failed");
    ScopedEnv missing("VELLARION_OPENER", (box.Root() / "no-opener").c_str());
    EXPECT_EQ(Call("Vell_OpenItem", {"a.txt"}), "$-43:OpenItem failed");
    EXPECT_FALSE(fs::exists(box.OpenedLog()));
}

} // namespace
} // namespace vell
