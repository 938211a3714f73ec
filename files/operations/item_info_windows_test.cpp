// The item information of the Windows tree, on items of a test folder.
#include "files/operations/item_info.h"

#include "base/error_codes.h"
#include "hostapi/host.h"
#include "platform/windows/test_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <regex>

namespace vell::files {
namespace {

using windows::testing::TestFolder;

std::string Utf8(const std::filesystem::path& path) {
    return TestFolder::Utf8(path);
}

// A shell link at linkPath to target, made with the shell's own link object.
bool MakeShellLink(const std::filesystem::path& target, const std::filesystem::path& linkPath) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    bool saved = SUCCEEDED(link->SetPath(target.c_str())) &&
                 SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                 SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
    if (file != nullptr)
        file->Release();
    link->Release();
    CoUninitialize();
    return saved;
}

TEST(ItemInformation, FilesAndFolders) {
    TestFolder folder;
    const std::filesystem::path file = folder.Write("photo.JPG", std::string(1234, 'x'));
    // 2001-02-03 04:05:06 UTC as the last write: minutes and seconds do not depend on the time zone.
    SYSTEMTIME moment{2001, 2, 6, 3, 4, 5, 6, 0};
    FILETIME written{};
    ASSERT_TRUE(SystemTimeToFileTime(&moment, &written));
    HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &written));
    CloseHandle(handle);
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    Result<std::string> info = ItemInfoText(Utf8(file));
    ASSERT_TRUE(info);
    const std::regex form("Created: \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\r"
                          "Modified: \\d\\d-0[23]-2001 \\d\\d:05:06\\r"
                          "Invisible: 1\\rDirectory: 0\\r"
                          "Data size \\(b\\): 1234\\rLocked: 1\\rAlias: 0\\rType: JPG\\r");
    EXPECT_TRUE(std::regex_match(*info, form)) << *info;

    Result<std::string> folderInfo = ItemInfoText(Utf8(folder.Path()));
    ASSERT_TRUE(folderInfo);
    EXPECT_THAT(*folderInfo, ::testing::EndsWith("\rInvisible: 0\rDirectory: 1\r"));
    EXPECT_EQ(ItemInfoText(Utf8(folder / "missing")).code(), static_cast<int32_t>(ERROR_FILE_NOT_FOUND));

    const std::filesystem::path link = folder.Write("shortcut.lnk", "not really a link");
    EXPECT_THAT(*ItemInfoText(Utf8(link)), ::testing::HasSubstr("\rAlias: 1\rType: lnk\r"));
}

// The text, number or boolean a property leaves in a result.
std::string ResultText(const host::Data& data) {
    return data.GetAsText().ToUTF8();
}

TEST(ItemProperties, SizesFlagsAndErrors) {
    TestFolder folder;
    const std::filesystem::path file = folder.Write("a.txt", "hello");
    host::Data result;
    EXPECT_EQ(FileManagerItemProperty(Utf8(file), kPropertyDataSize, result.get()), err::kNoError);
    EXPECT_EQ(ResultText(result), "5");
    EXPECT_EQ(result.GetNativeType(), kNativeText);

    EXPECT_EQ(FileManagerItemProperty(Utf8(folder.Path()), kPropertyIsDirectory, result.get()), 0);
    EXPECT_EQ(result.GetNativeType(), kNativeBoolean);
    EXPECT_EQ(ResultText(result), "1");
    EXPECT_EQ(FileManagerItemProperty(Utf8(file), kPropertyIsDirectory, result.get()), 0);
    EXPECT_EQ(ResultText(result), "0");
    EXPECT_EQ(FileManagerItemProperty(Utf8(file), kPropertyIsAlias, result.get()), 0);
    EXPECT_EQ(ResultText(result), "0");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FileManagerItemProperty(Utf8(file), kPropertyIsLocked, result.get()), 0);
    EXPECT_EQ(ResultText(result), "1");

    EXPECT_EQ(FileManagerItemProperty(Utf8(file), kPropertyModificationDate, result.get()), 0);
    EXPECT_EQ(result.GetNativeType(), kNativeDate);
    // A missing item: its dates and size are the number 0.
    EXPECT_EQ(FileManagerItemProperty(Utf8(folder / "missing"), kPropertyCreationDate, result.get()), 0);
    EXPECT_EQ(ResultText(result), "0");

    for (int32_t property : {kPropertyResourceSize, kPropertyMacCreator, kPropertyMacType})
        EXPECT_EQ(FileManagerItemProperty(Utf8(file), property, result.get()), err::kNotImplemented)
            << property;
    for (int32_t property : {0, 4, 62})
        EXPECT_EQ(FileManagerItemProperty(Utf8(file), property, result.get()), err::kParamError) << property;
    EXPECT_EQ(FileManagerItemProperty("", kPropertyDataSize, result.get()), err::kParamError);
}

TEST(ItemProperties, AShellLinkIsAnAliasWhenItResolves) {
    TestFolder folder;
    const std::filesystem::path target = folder.Write("target.txt", "x");
    const std::filesystem::path link = folder / "target.lnk";
    ASSERT_TRUE(MakeShellLink(target, link));
    host::Data result;
    EXPECT_EQ(FileManagerItemProperty(Utf8(link), kPropertyIsAlias, result.get()), 0);
    EXPECT_EQ(ResultText(result), "1");
    const std::filesystem::path broken = folder.Write("broken.LNK", "not a link");
    EXPECT_EQ(FileManagerItemProperty(Utf8(broken), kPropertyIsAlias, result.get()), 0);
    EXPECT_EQ(ResultText(result), "0");
}

} // namespace
} // namespace vell::files
