// The item information of the Windows tree, from the system's file attributes over the path's UTF-16 form.
// Windows keeps no type and creator codes.
#include "files/operations/item_info.h"

#include "base/error_codes.h"
#include "hostapi/host.h"
#include "platform/windows/com.h"
#include "platform/windows/file_system.h"

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

namespace vell::files {
namespace {

// Holds the Windows info text; the file-only part is appended only when the common part fit.
constexpr size_t kInfoTextSize = 256;

// The item's attributes, or the system's error.
Result<WIN32_FILE_ATTRIBUTE_DATA> Attributes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The raw Windows error number from GetLastError becomes the status.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return Status(static_cast<int32_t>(GetLastError()));
    return data;
}

// valid is false when either conversion failed, and fields must not be used then.
struct LocalTime {
    SYSTEMTIME fields{};
    bool valid = false;
};

// Converts the UTC file time to local file time, then splits it into calendar fields; both steps
// must succeed for valid to be true.
LocalTime ToLocalTime(const FILETIME& time) {
    LocalTime local;
    FILETIME localTime{};
    local.valid =
        FileTimeToLocalFileTime(&time, &localTime) && FileTimeToSystemTime(&localTime, &local.fields);
    return local;
}

// Day comes before month, and each field is zero-padded: day 5 and month 3 print as 05 and 03.
std::string FormatDate(const SYSTEMTIME& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%2.2d-%2.2d-%4.4d %2.2d:%2.2d:%2.2d", t.wDay, t.wMonth, t.wYear,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

// Leaves result unchanged when the time cannot be converted, and its caller still answers no
// error. Otherwise the stamp is tagged as a date.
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
    // Stores 1 or 0 as a number tagged boolean.
    host::DataRef(result).SetAsNumber(host::FixPt(value ? 1 : 0, 16), kNativeBoolean);
}

// Joins the two 32-bit halves: high 1 and low 5 give 4294967301.
uint64_t SizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// A shell link that loads (read only) and resolves without asking anyone to an item list.
bool ResolvesAsShellLink(const std::wstring& path) {
    // Declared before the ComPtrs so that it outlives them: locals are destroyed in reverse order,
    // so the link objects are released first.
    windows::ComScope com;
    IShellLinkW* rawLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&rawLink))))
        return false;
    windows::ComPtr<IShellLinkW> link(rawLink);
    IPersistFile* rawFile = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&rawFile))))
        return false;
    windows::ComPtr<IPersistFile> file(rawFile);
    // STGM_READ opens the file for reading only.
    if (FAILED(file->Load(path.c_str(), STGM_READ)))
        return false;
    // These flags forbid any dialog, writing the link back, searching for a moved target and link
    // tracking, so a target that cannot be found fails here.
    if (FAILED(link->Resolve(nullptr, SLR_NO_UI | SLR_NOUPDATE | SLR_NOSEARCH | SLR_NOTRACK)))
        return false;
    PIDLIST_ABSOLUTE items = nullptr;
    // Only S_OK with a non-null list counts. The caller owns the returned list, so it is freed
    // with CoTaskMemFree.
    if (link->GetIDList(&items) != S_OK || items == nullptr)
        return false;
    CoTaskMemFree(items);
    return true;
}

// The part after the last slash or backslash, as UTF-8; an empty string when the conversion fails.
std::string NameOf(std::wstring_view path) {
    const size_t slash = path.find_last_of(L"\\/");
    Result<std::string> name =
        windows::Utf8FromWide(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    return name ? *name : std::string();
}

// Both times are converted first, and GetLastError's code is returned if either fails. Only the
// low 32 bits of the size are printed, so a 4294967301-byte file shows 5.
Result<std::string> InfoText(const std::wstring& path) {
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
    if (!folder && length >= 0 && static_cast<size_t>(length) < sizeof text) {
        const std::string name = NameOf(path);
        const size_t dot = name.rfind('.');
        // The type is the text after the last dot: "notes.tar.gz" gives "gz", and "README" gives
        // an empty type.
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                      "Data size (b): %lu\rLocked: %c\rAlias: %c\rType: %s\r",
                      static_cast<unsigned long>(data->nFileSizeLow),
                      (data->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? '1' : '0',
                      windows::IsShellLinkName(path) ? '1' : '0', extension.c_str());
    }
    return std::string(text);
}

// Rejects an empty path, a null result and numbers outside 1 to 61 before touching the file. An
// unreadable item is not an error: dates and size read as 0, and the attribute flags read false
// because attributes is 0.
int32_t SetProperty(const std::wstring& path, int32_t property, HostData* result) {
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
        // Picks the creation, last write or last access time by the property number.
        SetDateResult(result, property == kPropertyCreationDate       ? data->ftCreationTime
                              : property == kPropertyModificationDate ? data->ftLastWriteTime
                                                                      : data->ftLastAccessTime);
        return err::kNoError;
    case kPropertyDataSize:
        if (!data) {
            host::DataRef(result).SetAsNumber(host::FixPt(0));
            return err::kNoError;
        }
        // The full 64-bit size as decimal text, unlike the info text's low 32 bits.
        host::DataRef(result).SetAsText(std::to_string(SizeOf(*data)), host::Locale(kLocaleCurrent));
        return err::kNoError;
    case kPropertyIsAlias:
        // The name is tested first, so that no other file is opened as a link.
        SetBooleanResult(result, windows::IsShellLinkName(path) && ResolvesAsShellLink(path));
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
        // Windows keeps no resource sizes or type and creator codes.
        return err::kNotImplemented;
    default:
        // Numbers inside 1 to 61 that name no property, such as 4.
        return err::kParamError;
    }
}

} // namespace

// Returns zero codes for every path.
TypeCreator ReadTypeCreator(const std::string&) {
    return {};
}

// Fails with kNotImplemented for every path.
Status WriteTypeCreator(const std::string&, TypeCreator) {
    return err::kNotImplemented;
}

// A UTF-8 path that cannot be converted to its wide form fails with the conversion's status.
Result<std::string> ItemInfoText(const std::string& path) {
    Result<std::wstring> wide = windows::WidePath(path);
    if (!wide)
        return wide.status();
    return InfoText(*wide);
}

// A path that cannot be converted fails before SetProperty checks its arguments; otherwise
// SetProperty's code becomes the status.
Status FileManagerItemProperty(const std::string& path, int32_t property, HostData* result) {
    Result<std::wstring> wide = windows::WidePath(path);
    if (!wide)
        return wide.status();
    return Status(SetProperty(*wide, property, result));
}

} // namespace vell::files
