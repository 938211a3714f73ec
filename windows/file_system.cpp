/*
 * Links the host's UTF-8 paths to the wide-character Windows file calls, and turns what the system
 * reports about items into host values and text. Paths go through ToWide, with or without the
 * length limit, before any system call, and names coming back are turned into UTF-8 by
 * Utf8FromWide. Where a status is wanted, StatusOfSystemError maps the two not-found errors and
 * passes other system numbers through. Item properties are written into a HostData result through
 * host::DataRef. Item information, drive roots and folder listings come back as strings whose
 * parts are separated by carriage returns or bars.
 */
#include "windows/file_system.h"

#include "base/error_codes.h"
#include "files/operations/item_info.h"
#include "hostapi/host.h"
#include "windows/com.h"

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

namespace vell::windows {
namespace {

// Room for the whole information text; anything that would go past it is cut off by snprintf.
constexpr size_t kInfoTextSize = 256;
// Most wide units the joined drive list may hold; a root that would go past it is left out, along
// with every root after it.
constexpr size_t kDriveTextLimit = 100;
constexpr size_t kListingLineLimit = 260;

// Converts UTF-8 to wide text and refuses a result that needs more than limit units with its
// terminating nul: for a limit of 260, 259 units fit and 260 give kPathTooLong. Input over INT_MAX
// bytes is refused first, and conversion errors pass through unchanged.
Result<std::wstring> ToWide(std::string_view utf8, size_t limit) {
    if (utf8.size() > INT_MAX)
        return Status(err::kPathTooLong);
    Result<std::wstring> wide = WideFromUtf8(utf8);
    if (wide && wide->size() + 1 > limit)
        return Status(err::kPathTooLong);
    return wide;
}

// The item's attributes, or the system's error.
Result<WIN32_FILE_ATTRIBUTE_DATA> Attributes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return Status(static_cast<int32_t>(GetLastError()));
    return data;
}

// A local time, and whether both conversions that produced it worked; fields means something only
// when valid is true.
struct LocalTime {
    SYSTEMTIME fields{};
    bool valid = false;
};

LocalTime ToLocalTime(const FILETIME& time) {
    LocalTime local;
    FILETIME localTime{};
    local.valid =
        FileTimeToLocalFileTime(&time, &localTime) && FileTimeToSystemTime(&localTime, &local.fields);
    return local;
}

// Writes day, month and year, then the time, each part zero padded, so 3 February 2001 at 04:05:06
// gives "03-02-2001 04:05:06".
std::string FormatDate(const SYSTEMTIME& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%2.2d-%2.2d-%4.4d %2.2d:%2.2d:%2.2d", t.wDay, t.wMonth, t.wYear,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

// Stores the local form of time in result as a date stamp; if the conversion fails, result is left
// as it was.
void SetDateResult(HostData* result, const FILETIME& time) {
    LocalTime local = ToLocalTime(time);
    if (!local.valid)
        return;
    const SYSTEMTIME& t = local.fields;
    host::DateTime stamp;
    stamp.SetNormalizedDate(static_cast<int16_t>(t.wMonth), static_cast<int16_t>(t.wDay),
                            static_cast<int16_t>(t.wYear));
    stamp.SetNormalizedTime(t.wHour, static_cast<int16_t>(t.wMinute), static_cast<int16_t>(t.wSecond));
    host::DataRef(result).SetAsTimeStamp(stamp, kNativeDate);
}

void SetBooleanResult(HostData* result, bool value) {
    host::DataRef(result).SetAsNumber(host::FixPt(value ? 1 : 0, 16), kNativeBoolean);
}

// Joins the two 32-bit halves: a high part of 1 and a low part of 5 give 4294967301.
uint64_t SizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// A shell link that loads (read only) and resolves without asking anyone to an item list.
bool ResolvesAsShellLink(const std::wstring& path) {
    ComScope com;
    IShellLinkW* rawLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&rawLink))))
        return false;
    ComPtr<IShellLinkW> link(rawLink);
    IPersistFile* rawFile = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&rawFile))))
        return false;
    ComPtr<IPersistFile> file(rawFile);
    if (FAILED(file->Load(path.c_str(), STGM_READ)))
        return false;
    // Resolving without UI, update, search or tracking keeps this check from showing a window,
    // rewriting the link file or hunting for a moved target.
    if (FAILED(link->Resolve(nullptr, SLR_NO_UI | SLR_NOUPDATE | SLR_NOSEARCH | SLR_NOTRACK)))
        return false;
    PIDLIST_ABSOLUTE items = nullptr;
    // The link counts only when it yields a non-null item list; the list is freed at once, since
    // only its existence matters.
    if (link->GetIDList(&items) != S_OK || items == nullptr)
        return false;
    CoTaskMemFree(items);
    return true;
}

// Lowers only A to Z, by adding 32, so every other byte, including the bytes of multibyte UTF-8,
// must match exactly.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// The part after the last backslash or slash, or the whole path when there is none, as UTF-8; a
// name that cannot be converted gives an empty string.
std::string NameOf(std::wstring_view path) {
    const size_t slash = path.find_last_of(L"\\/");
    Result<std::string> name = Utf8FromWide(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    return name ? *name : std::string();
}

} // namespace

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
    return ToWide(utf8, SIZE_MAX);
}

// Converts UTF-8 to the system's ANSI code page and refuses any character that the page cannot
// hold exactly, instead of letting a look-alike or default character name another file.
Result<std::string> UTF8ToANSI(std::string_view utf8) {
    Result<std::wstring> wide = WidePathAnyLength(utf8);
    if (!wide)
        return wide.status();
    if (wide->empty())
        return std::string();
    // On a UTF-8 code page the input is already in the wanted form, and the wide conversion above
    // has proved it valid.
    if (GetACP() == CP_UTF8)
        return std::string(utf8);
    const int units = static_cast<int>(wide->size());
    BOOL usedDefault = FALSE;
    // The first call only measures, and usedDefault turns true when some character has no exact
    // form in the code page.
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

// WC_ERR_INVALID_CHARS makes an unpaired surrogate fail the call instead of becoming a replacement
// character; the first call measures, and the second fills a string of that size.
Result<std::string> Utf8FromWide(std::wstring_view wide) {
    if (wide.empty())
        return std::string();
    if (wide.size() > INT_MAX)
        return Status(err::kParamError);
    const int units = static_cast<int>(wide.size());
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
    // MB_ERR_INVALID_CHARS makes bad UTF-8, such as a lone 0xFF byte, fail with the system's error
    // instead of turning into a replacement character.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (units <= 0)
        return Status(static_cast<int32_t>(GetLastError()));
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), units);
    return wide;
}

// Gives kNoError when the item exists. Otherwise it gives the system's mapped reason, so a missing
// item gives kFileNotFound and a missing folder on the way gives kFolderNotFound.
int32_t PathStatus(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return err::kNoError;
    return StatusOfSystemError(GetLastError());
}

int32_t ParentStatus(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return err::kNoError;
    // The system answers "path not found" at once when a folder on the way is missing.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
        return StatusOfSystemError(error);
    // For "C:\d\x.txt" with x.txt missing, "C:\d" is checked. If it can be read the answer is
    // kFileNotFound; if it is not found either, kFolderNotFound; any other failure is mapped as
    // usual.
    const size_t slash = path.rfind(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        return err::kFileNotFound;
    const DWORD folderError = GetLastError();
    return folderError == ERROR_FILE_NOT_FOUND ? err::kFolderNotFound : StatusOfSystemError(folderError);
}

// False for a missing item as well as for a file.
bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Takes at most three characters after the last dot: "a.b.jpeg" gives "jpe" and ".hidden" gives
// "hid". "trailing." or a name without a dot gives an empty string.
std::string ShortExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return std::string(name.substr(dot + 1, 3));
}

// Compares the last four units with ".lnk", ignoring case, so "Report.LnK" matches, while
// "report.lnkx" and names shorter than four units do not.
bool IsShellLinkName(std::wstring_view name) {
    return name.size() >= 4 &&
           CompareStringOrdinal(name.data() + name.size() - 4, 4, L".lnk", 4, TRUE) == CSTR_EQUAL;
}

// Builds carriage-return separated lines: creation and modification dates and the hidden and
// folder flags, then, for files only, the size, read-only flag, link flag and full extension after
// the last dot. A failure to read attributes returns the raw system number, unmapped.
Result<std::string> ItemInfoText(const std::wstring& path) {
    Result<WIN32_FILE_ATTRIBUTE_DATA> data = Attributes(path);
    if (!data)
        return data.status();
    LocalTime created = ToLocalTime(data->ftCreationTime);
    LocalTime modified = ToLocalTime(data->ftLastWriteTime);
    if (!created.valid || !modified.valid)
        return Status(static_cast<int32_t>(GetLastError()));
    const bool folder = (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    char text[kInfoTextSize];
    int length =
        std::snprintf(text, sizeof text, "Created: %s\rModified: %s\rInvisible: %c\rDirectory: %c\r",
                      FormatDate(created.fields).c_str(), FormatDate(modified.fields).c_str(),
                      (data->dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 ? '1' : '0', folder ? '1' : '0');
    // The file part is added only when the first part fit, so that length marks its end; otherwise
    // the text stays cut where snprintf stopped.
    if (!folder && length >= 0 && static_cast<size_t>(length) < sizeof text) {
        const std::string name = NameOf(path);
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        // The alias flag comes from the name alone, so any file ending in .lnk reports 1 here,
        // whatever its content.
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                      "Data size (b): %lu\rLocked: %c\rAlias: %c\rType: %s\r",
                      static_cast<unsigned long>(data->nFileSizeLow),
                      (data->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? '1' : '0',
                      IsShellLinkName(path) ? '1' : '0', extension.c_str());
    }
    return std::string(text);
}

// Writes one property of the item at path into result. It needs a path, a result and a property
// from 1 to 61; a number in that range with no case below also gives kParamError. When the
// attributes cannot be read, dates and size become the number 0 and the flags read as false, all
// with kNoError.
int32_t FileManagerItemProperty(const std::wstring& path, int32_t property, HostData* result) {
    if (path.empty() || result == nullptr || property < 1 || property > 61)
        return err::kParamError;
    Result<WIN32_FILE_ATTRIBUTE_DATA> data = Attributes(path);
    const DWORD attributes = data ? data->dwFileAttributes : 0;
    switch (property) {
    case kPropertyCreationDate:
    case kPropertyModificationDate:
    case kPropertyAccessDate:
        if (!data) {
            host::DataRef(result).SetAsNumber(host::FixPt(0));
            return err::kNoError;
        }
        SetDateResult(result, property == kPropertyCreationDate       ? data->ftCreationTime
                              : property == kPropertyModificationDate ? data->ftLastWriteTime
                                                                      : data->ftLastAccessTime);
        return err::kNoError;
    case kPropertyDataSize:
        if (!data) {
            host::DataRef(result).SetAsNumber(host::FixPt(0));
            return err::kNoError;
        }
        // The byte count goes out as decimal text in the current locale, so sizes past 32 bits
        // stay whole.
        host::DataRef(result).SetAsText(std::to_string(SizeOf(*data)), host::Locale(kLocaleCurrent));
        return err::kNoError;
    case kPropertyIsAlias:
        // The name is tested first, so that no other file is opened as a link.
        SetBooleanResult(result, IsShellLinkName(path) && ResolvesAsShellLink(path));
        return err::kNoError;
    case kPropertyIsDirectory:
        SetBooleanResult(result, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        return err::kNoError;
    case kPropertyIsHidden:
        SetBooleanResult(result, (attributes & FILE_ATTRIBUTE_HIDDEN) != 0);
        return err::kNoError;
    case kPropertyIsLocked:
        SetBooleanResult(result, (attributes & FILE_ATTRIBUTE_READONLY) != 0);
        return err::kNoError;
    case kPropertyResourceSize:
    case kPropertyMacCreator:
    case kPropertyMacType:
        return err::kNotImplemented;
    default:
        return err::kParamError;
    }
}

// Joins the drive roots with bars, so "C:\" and "D:\" become "C:\|D:\", and stops before the text
// would pass kDriveTextLimit units. A failing system call or conversion gives no value.
std::optional<std::string> LogicalDrivesText() {
    const DWORD size = GetLogicalDriveStringsW(0, nullptr);
    if (size == 0)
        return std::nullopt;
    // The first call returns the size the roots need; one extra zeroed unit keeps the list's
    // closing nul in place for the walk below.
    std::vector<wchar_t> roots(size + 1, L'\0');
    if (GetLogicalDriveStringsW(size, roots.data()) == 0)
        return std::nullopt;
    std::wstring joined;
    // Roots are separated by nuls, and the list ends with an empty one, which stops the walk.
    for (const wchar_t* root = roots.data(); *root != L'\0'; root += wcslen(root) + 1) {
        const size_t added = (joined.empty() ? 0 : 1) + wcslen(root);
        if (joined.size() + added > kDriveTextLimit)
            break;
        joined += (joined.empty() ? L"" : L"|") + std::wstring(root);
    }
    Result<std::string> text = Utf8FromWide(joined);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Lists the names in folder, one per carriage-return separated line. Without listAll, folders,
// hidden items and links are left out. With listAll, each item is kept, with the folder mark
// bytes, "~" for hidden and "^" for links as prefixes in that order. A folder that cannot be
// searched gives an empty string, as does an empty one.
std::string FolderListing(const std::wstring& folder, bool listAll) {
    std::wstring pattern = folder;
    // A separator is added only when missing, so "C:\d" and "C:\d\" both search "C:\d\*.*".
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
        if (name == L"." || name == L"..")
            continue;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool hidden = (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        Result<std::string> utf8 = Utf8FromWide(name);
        // A name that cannot be converted to UTF-8 is skipped rather than listed.
        if (!utf8)
            continue;
        // Here a link is any name whose short extension is "lnk" in any ASCII case.
        const bool link = EqualIgnoringAsciiCase(ShortExtension(*utf8), "lnk");
        if (!listAll && (isFolder || hidden || link))
            continue;
        std::string line;
        if (listAll)
            line = std::string(isFolder ? "\xC6\x92" : "") + (hidden ? "~" : "") + (link ? "^" : "");
        // A name longer than kListingLineLimit bytes is cut to that many bytes.
        line += utf8->substr(0, kListingLineLimit);
        listing += (listing.empty() ? "" : "\r") + line;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return listing;
}

} // namespace vell::windows
