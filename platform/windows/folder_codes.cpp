/*
 * Turns a folder code such as ".D" or ".U:Title" into a folder path that ends in a backslash, as
 * UTF-8. ResolveFolderCodePath reads the letter after the code's first character. V goes to the
 * file dialog, which also hands out the chosen name. Every other letter goes to FolderOfLetter,
 * which looks in the known-folder table before its own cases. Each finder answers a wide path or a
 * status, and Target adds the backslash and converts the path. U and V show a shell dialog unless
 * VELLARION_ANSWERS is set; then the responder's answers are used.
 */
#include "platform/windows/folder_codes.h"

#include "base/environment.h"
#include "base/error_codes.h"
#include "platform/appkit/responder.h"
#include "platform/windows/choose_file_dialog.h"
#include "platform/windows/com.h"
#include "platform/windows/file_system.h"
#include "platform/windows/unique_handle.h"

#include <windows.h>

#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <vector>

namespace vell::windows {
namespace {

constexpr const char* kUnknownFolderCodeMessage =
    "Unrecognized code - must be A, D, F, O, P, R, S, T, U, V, W, X, @, d, m, p, or v";
// The limit is counted in UTF-8 bytes of the chosen file's name: 1024 passes, 1025 is refused.
constexpr size_t kMaxChosenNameBytes = 1024;
// File-system folders only, with a text box and the resizable dialog, which is why ChooseFolder
// opens COM first.
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
// Room for a full path plus its terminator in the dialog's display-name buffer.
constexpr size_t kBrowseNameUnits = 261;

struct KnownFolderCode {
    char letter;
    const KNOWNFOLDERID* folder;
};

// Searched before the switch in FolderOfLetter, so a letter here never reaches it; 'O' and 'd' are
// the same folder.
constexpr KnownFolderCode kKnownFolderCodes[] = {
    {'A', &FOLDERID_ProgramFiles}, {'D', &FOLDERID_Desktop},        {'O', &FOLDERID_Documents},
    {'d', &FOLDERID_Documents},    {'P', &FOLDERID_RoamingAppData}, {'S', &FOLDERID_System},
    {'W', &FOLDERID_Windows},      {'@', &FOLDERID_Downloads},      {'m', &FOLDERID_Music},
    {'p', &FOLDERID_Pictures},     {'v', &FOLDERID_Videos},         {'t', &FOLDERID_RecycleBinFolder},
};

Status LastError() {
    return Status(static_cast<int32_t>(GetLastError()));
}

// The low 16 bits of a failed platform status; a failure whose low bits are 0 is not answered as success.
Status LowBits(HRESULT result) {
    // Kept signed, so a status whose low half is 0xFFFF becomes -1, and E_FAIL (0x80004005)
    // becomes 16389.
    const auto low = static_cast<int16_t>(static_cast<uint32_t>(result) & 0xFFFFu);
    return Status(low != 0 ? low : err::kUnknownError);
}

Result<std::wstring> KnownFolder(const KNOWNFOLDERID& folder) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path);
    // Takes ownership before the result is checked, so the returned memory is freed on every
    // return path, failed ones too.
    std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, &CoTaskMemFree);
    if (FAILED(result) || path == nullptr)
        return LowBits(FAILED(result) ? result : E_FAIL);
    return std::wstring(path);
}

Result<FolderCodeTarget> Target(std::wstring folder) {
    // An empty folder becomes "\"; one that already ends in a backslash gets no second one.
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    Result<std::string> utf8 = Utf8FromWide(folder);
    if (!utf8)
        return utf8.status();
    return FolderCodeTarget{*utf8, std::nullopt};
}

// The current user's security identifier as text ("S-1-5-21-...").
Result<std::wstring> UserSidText() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return LastError();
    UniqueHandle token(rawToken);
    DWORD size = 0;
    // A size query with no buffer: the call fails but fills in size, so only a size still 0 counts
    // as an error.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return LastError();
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return LastError();
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text))
        return LastError();
    std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(text, &LocalFree);
    return std::wstring(text);
}

Result<std::wstring> RecycleBin() {
    // Any failure of the known folder, whatever its status, falls through to the per-user folder
    // built from the SID.
    if (Result<std::wstring> known = KnownFolder(FOLDERID_RecycleBinFolder))
        return known;
    Result<std::wstring> sid = UserSidText();
    if (!sid)
        return sid.status();
    return L"C:\\$Recycle.Bin\\" + *sid;
}

Result<std::wstring> ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD units = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (units == 0)
            return LastError();
        // A full buffer means the name may be cut off, so the buffer doubles (260, 520, ...) and
        // the call repeats.
        if (units < path.size()) {
            path.resize(units);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Keeps the trailing backslash; without any backslash, npos + 1 wraps to 0 and the result is
    // empty.
    return path.substr(0, path.rfind(L'\\') + 1);
}

Result<std::wstring> SystemDriveRoot() {
    wchar_t system[MAX_PATH + 1] = {};
    const UINT units = GetSystemDirectoryW(system, MAX_PATH);
    // When the buffer is too small, the answer is the size needed, which is above MAX_PATH.
    if (units == 0 || units > MAX_PATH)
        return LastError();
    if (units < 2 || system[1] != L':')
        return Status(err::kNoSuchVolume);
    // "C:\Windows\system32" gives "C:\"; a directory with no drive letter was refused just above.
    return std::wstring(system, 2) + L"\\";
}

Result<std::wstring> TemporaryFolder() {
    wchar_t folder[MAX_PATH + 2] = {};
    const DWORD units = GetTempPathW(MAX_PATH + 1, folder);
    if (units == 0 || units > MAX_PATH + 1)
        return LastError();
    return std::wstring(folder, units);
}

bool Answered() {
    std::optional<std::string> answers = GetEnv("VELLARION_ANSWERS");
    return answers && !answers->empty();
}

// The text behind the ":" after the code's letter, as the dialog's title; empty without one.
Result<std::wstring> DialogTitle(std::string_view code) {
    if (code.size() < 3 || code[2] != ':')
        return std::wstring();
    return WideFromUtf8(code.substr(3));
}

Result<std::wstring> ChooseFolder(const std::wstring& title) {
    if (Answered()) {
        // Each answer is consumed, so a second call with no answer left reports a cancel.
        std::optional<std::string> chosen = platform::appkit::ChooseFolder();
        if (!chosen)
            return Status(err::kUserCanceled);
        return WideFromUtf8(*chosen);
    }
    ComScope com; // the new dialog style needs COM on this thread
    std::wstring name(kBrowseNameUnits, L'\0');
    BROWSEINFOW request{};
    request.hwndOwner = GetActiveWindow();
    request.pszDisplayName = name.data();
    request.lpszTitle = title.c_str();
    request.ulFlags = kBrowseFlags;
    PIDLIST_ABSOLUTE items = SHBrowseForFolderW(&request);
    if (items == nullptr)
        return Status(err::kUserCanceled);
    std::unique_ptr<ITEMIDLIST_ABSOLUTE, decltype(&CoTaskMemFree)> owned(items, &CoTaskMemFree);
    std::wstring path(MAX_PATH + 1, L'\0');
    // The path buffer has MAX_PATH + 1 units, the most this call writes; it is then cut at the
    // terminator.
    if (!SHGetPathFromIDListW(items, path.data()))
        return Status(err::kUserCanceled); // a virtual folder, which names no folder of the file system
    path.resize(wcslen(path.c_str()));
    return path;
}

Result<FolderCodeTarget> ChooseFile(std::string_view code, const std::optional<std::string>& defaultFolder) {
    ChooseFileRequest request{std::nullopt, L"All files", L"*.*", L"", L"Choose"};
    if (defaultFolder) {
        // Converted before the dialog, so a bad default folder returns its status without asking
        // or consuming an answer.
        Result<std::wstring> start = WidePath(*defaultFolder);
        if (!start)
            return start.status();
        request.startFolder = *start;
    }
    Result<std::wstring> title = DialogTitle(code);
    if (!title)
        return title.status();
    request.title = *title;
    Result<std::wstring> chosen = ChooseFileDialog(request);
    if (!chosen)
        return chosen.status();
    const size_t separator = chosen->rfind(L'\\');
    // A chosen path with no backslash has no folder part to return.
    if (separator == std::wstring::npos)
        return Status(err::kParamError);
    Result<std::string> name = Utf8FromWide(std::wstring_view(*chosen).substr(separator + 1));
    if (!name)
        return name.status();
    if (name->size() > kMaxChosenNameBytes)
        return Status(err::kNameTooLong);
    // The folder keeps its trailing backslash, so Target adds none.
    Result<FolderCodeTarget> target = Target(chosen->substr(0, separator + 1));
    if (target)
        target->chosenName = *name;
    return target;
}

Result<std::wstring> FolderOfLetter(char letter, std::string_view code) {
    for (const KnownFolderCode& known : kKnownFolderCodes)
        if (known.letter == letter)
            return KnownFolder(*known.folder);
    switch (letter) {
    case 'X':
        return RecycleBin();
    case 'F':
        return ProgramFolder();
    case 'R':
        return SystemDriveRoot();
    case 'T':
        return TemporaryFolder();
    case 'U': {
        Result<std::wstring> title = DialogTitle(code);
        return title ? ChooseFolder(*title) : title.status();
    }
    default:
        return Status(err::kUnusableParameter, kUnknownFolderCodeMessage);
    }
}

} // namespace

Result<FolderCodeTarget> ResolveFolderCodePath(std::string_view code,
                                               const std::optional<std::string>& defaultFolder) {
    // The code's first character is not checked; "." alone gives '\0', which reaches the
    // unknown-code status.
    const char letter = code.size() >= 2 ? code[1] : '\0';
    // V is handled here because it answers a name besides the folder, which FolderOfLetter cannot
    // carry.
    if (letter == 'V')
        return ChooseFile(code, defaultFolder);
    Result<std::wstring> folder = FolderOfLetter(letter, code);
    if (!folder)
        return folder.status();
    return Target(*folder);
}

} // namespace vell::windows
