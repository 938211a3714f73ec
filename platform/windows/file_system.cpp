/*
 * Provides the Windows helpers that the shared path code calls. They convert UTF-8 paths to UTF-16
 * and to the ANSI code page, map system errors to the package's statuses, and test whether items
 * and their folders exist. They also read known folders and build the drive-list and
 * folder-listing texts. The three converters share the two-pass pattern of the Windows conversion
 * calls: one call to measure, then one to fill a buffer of that size. Every existence test reads
 * file attributes through SystemPath, so paths go through the same form wherever they are tested.
 */
#include "platform/windows/file_system.h"

#include "base/error_codes.h"
#include "base/file_access.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace vell::windows {
namespace {

// 100 is the character cap on the joined drive text, and 260 is the byte cap on each name in a
// listing.
constexpr size_t kDriveTextLimit = 100;
constexpr size_t kListingLineLimit = 260;

// The limit counts the terminating NUL: with the 260 limit, 259 units pass (259 + 1 = 260), while
// 260 units are refused (261 > 260). Conversion errors pass through unchanged.
Result<std::wstring> ToWide(std::string_view utf8, size_t limit) {
    if (utf8.size() > INT_MAX)
        return Status(err::kPathTooLong);
    Result<std::wstring> wide = WideFromUtf8(utf8);
    if (wide && wide->size() + 1 > limit)
        return Status(err::kPathTooLong);
    return wide;
}

// A known folder's path as UTF-8; none when the system does not give it.
std::optional<std::string> KnownFolder(REFKNOWNFOLDERID folder) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path);
    // Owning the returned buffer before the status is checked frees it on every return path,
    // including a failure that still set a pointer.
    std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, &CoTaskMemFree);
    if (FAILED(result) || path == nullptr)
        return std::nullopt;
    Result<std::string> utf8 = Utf8FromWide(path);
    return utf8 ? std::optional<std::string>(*utf8) : std::nullopt;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Adding 32 lowers an ASCII capital, so only A to Z are folded and bytes of
               // multi-byte UTF-8 stay as they are.
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

} // namespace

// Only "file not found" and "path not found" are renamed; every other system code is passed on as
// a positive status.
int32_t StatusOfSystemError(uint32_t error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return err::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
        return err::kFolderNotFound;
    default:
        return static_cast<int32_t>(error);
    }
}

Result<std::wstring> WidePath(std::string_view utf8) {
    return ToWide(utf8, kMaxPathUnits);
}

Result<std::wstring> WidePathAnyLength(std::string_view utf8) {
    // With SIZE_MAX as the limit, size + 1 never exceeds it, so only the INT_MAX and UTF-8 checks
    // remain.
    return ToWide(utf8, SIZE_MAX);
}

Result<std::string> UTF8ToANSI(std::string_view utf8) {
    // Converting to UTF-16 first also rejects bad UTF-8 (1113) before the code-page check, so even
    // a UTF-8 code page never receives invalid input.
    Result<std::wstring> wide = WidePathAnyLength(utf8);
    if (!wide)
        return wide.status();
    if (wide->empty())
        return std::string();
    // When the ANSI code page is UTF-8, the already validated input is that form, so it is
    // returned as is.
    if (GetACP() == CP_UTF8)
        return std::string(utf8);
    const int units = static_cast<int>(wide->size());
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS together with usedDefault makes an unmappable character a failure
    // rather than a replacement that would name a different file.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide->data(), units, nullptr, 0,
                                         nullptr, &usedDefault);
    if (size <= 0)
        return Status(static_cast<int32_t>(GetLastError()));
    if (usedDefault)
        return Status(static_cast<int32_t>(ERROR_NO_UNICODE_TRANSLATION));
    std::string ansi(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide->data(), units, ansi.data(), size, nullptr,
                        nullptr);
    return ansi;
}

Result<std::string> Utf8FromWide(std::wstring_view wide) {
    if (wide.empty())
        return std::string();
    if (wide.size() > INT_MAX)
        return Status(err::kParamError);
    const int units = static_cast<int>(wide.size());
    // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail with a zero size instead of being
    // replaced.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return Status(static_cast<int32_t>(GetLastError()));
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

Result<std::wstring> WideFromUtf8(std::string_view utf8) {
    if (utf8.empty())
        return std::wstring();
    if (utf8.size() > INT_MAX)
        return Status(err::kParamError);
    const int length = static_cast<int>(utf8.size());
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail; a zero answer is then reported as the
    // system's last error.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (units <= 0)
        return Status(static_cast<int32_t>(GetLastError()));
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), units);
    return wide;
}

Status PathStatus(const std::wstring& path) {
    if (GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return err::kNoError;
    return StatusOfSystemError(GetLastError());
}

Status ParentStatus(const std::wstring& path) {
    if (GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return err::kNoError;
    // The system answers "path not found" at once when a folder on the way is missing.
    const DWORD error = GetLastError();
    // Any error other than "file not found" already tells the whole story, including "path not
    // found" for a missing folder on the way.
    if (error != ERROR_FILE_NOT_FOUND)
        return StatusOfSystemError(error);
    // The folder is everything before the last backslash; a path with none is tested as an empty
    // folder path.
    const size_t slash = path.rfind(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    if (GetFileAttributesW(SystemPath(folder).c_str()) != INVALID_FILE_ATTRIBUTES)
        return err::kFileNotFound;
    const DWORD folderError = GetLastError();
    // A folder reported as "file not found" is itself missing, so it is returned as -120; "path
    // not found" also maps to -120 through StatusOfSystemError.
    return folderError == ERROR_FILE_NOT_FOUND ? err::kFolderNotFound : StatusOfSystemError(folderError);
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string ShortExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    // substr clips to the name's end: "a.b.jpeg" gives "jpe", and "trailing." gives the empty
    // string.
    return std::string(name.substr(dot + 1, 3));
}

bool IsShellLinkName(std::wstring_view name) {
    // A case-insensitive ordinal comparison of the last four units; names shorter than four never
    // match.
    return name.size() >= 4 &&
           CompareStringOrdinal(name.data() + name.size() - 4, 4, L".lnk", 4, TRUE) == CSTR_EQUAL;
}

std::optional<std::string> WindowsFolderPath() {
    return KnownFolder(FOLDERID_Windows);
}

std::optional<std::string> ProfileFolderPath() {
    return KnownFolder(FOLDERID_Profile);
}

std::optional<std::string> LogicalDrivesText() {
    // The first call returns the buffer size the roots need; the extra unit guarantees the double
    // NUL that ends the walk below.
    const DWORD size = GetLogicalDriveStringsW(0, nullptr);
    if (size == 0)
        return std::nullopt;
    std::vector<wchar_t> roots(size + 1, L'\0');
    if (GetLogicalDriveStringsW(size, roots.data()) == 0)
        return std::nullopt;
    std::wstring joined;
    for (const wchar_t* root = roots.data(); *root != L'\0'; root += wcslen(root) + 1) {
        const size_t added = (joined.empty() ? 0 : 1) + wcslen(root);
        // Whole roots only: "C:\" counts 3 and each later root 4 with its bar, so at most 25 roots
        // fit in 100.
        if (joined.size() + added > kDriveTextLimit)
            break;
        joined += (joined.empty() ? L"" : L"|") + std::wstring(root);
    }
    Result<std::string> text = Utf8FromWide(joined);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::string FolderListing(const std::wstring& folder, bool listAll) {
    std::wstring pattern = SystemPath(folder);
    // A separator is added only when missing, so a folder passed with a trailing backslash lists
    // the same way.
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L"*.*";
    WIN32_FIND_DATAW entry{};
    HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    std::string listing;
    do {
        const std::wstring_view name = entry.cFileName;
        // In a do-while loop, continue jumps to FindNextFileW, so skipped entries still advance
        // the search.
        if (name == L"." || name == L"..")
            continue;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool hidden = (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        Result<std::string> utf8 = Utf8FromWide(name);
        // A name that cannot become UTF-8 is left out rather than ending the listing.
        if (!utf8)
            continue;
        const bool link = EqualIgnoringAsciiCase(ShortExtension(*utf8), "lnk");
        if (!listAll && (isFolder || hidden || link))
            continue;
        std::string line;
        if (listAll)
            line = std::string(isFolder ? "\xC6\x92" : "") + (hidden ? "~" : "") + (link ? "^" : "");
        // The cap applies to the name's UTF-8 bytes; the marks come before it and are not counted.
        line += utf8->substr(0, kListingLineLimit);
        listing += (listing.empty() ? "" : "\r") + line;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return listing;
}

} // namespace vell::windows
