// The file-system primitives of Windows under the shared path code: Windows paths (UTF-8) in the
// system's UTF-16 and code-page forms, the existence and folder tests, the Windows and profile folders,
// and the drive list and folder listings the information functions report.
//
// Statuses: 0; -2110 a path longer than the system's classic 260-character buffer; -43 the item is
// missing (system error 2), -120 its folder is missing (3); -50 a bad argument; other system errors as
// the system gives them (5 access denied, 1113 a text without a form in the target encoding).
#pragma once

#include "base/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell::windows {

// The classic buffer for a path: 260 UTF-16 units with the terminating NUL.
inline constexpr size_t kMaxPathUnits = 260;

// The UTF-16 form of a UTF-8 path; -2110 when it needs more than kMaxPathUnits units with its NUL.
Result<std::wstring> WidePath(std::string_view utf8);
// The same without the length limit.
Result<std::wstring> WidePathAnyLength(std::string_view utf8);
// The path in the system's ANSI code page (what libraries that take narrow paths open). A character
// the code page cannot hold is refused (1113) rather than replaced by a look-alike or "?", which would
// name another file.
Result<std::string> UTF8ToANSI(std::string_view utf8);
// UTF-16 text as UTF-8; 1113 for text that is not valid UTF-16.
Result<std::string> Utf8FromWide(std::wstring_view wide);
// UTF-8 text as UTF-16; 1113 for text that is not valid UTF-8.
Result<std::wstring> WideFromUtf8(std::string_view utf8);

// The status of a system error: -43 for a missing item (2), -120 for a missing folder (3), else the
// error as it is.
int32_t StatusOfSystemError(uint32_t error);

// 0 when the item exists; -43 missing, -120 its folder missing, else the system's error.
Status PathStatus(const std::wstring& path);
// 0 the item exists, -43 it is missing in an existing folder, -120 its folder is missing too; another
// system error as it is.
Status ParentStatus(const std::wstring& path);
bool IsFolder(const std::wstring& path);

// At most the first three characters after the name's last "." (none without a ".").
std::string ShortExtension(std::string_view name);
// Whether the name ends in ".lnk" (any case): a shell link.
bool IsShellLinkName(std::wstring_view name);

// The Windows folder and the user's profile folder; none when the system does not give them.
std::optional<std::string> WindowsFolderPath();
std::optional<std::string> ProfileFolderPath();

// The drive roots joined by "|" ("C:\|D:\"), at most 100 characters (whole roots only); none when the
// system does not give them.
std::optional<std::string> LogicalDrivesText();

// The lines of Vell_ListFolder for a folder: its items in the system's order, each name on a line of
// its own (carriage returns between); with listAll the names are marked "ƒ" (a folder), "~" (hidden),
// "^" (a shell link), in that order, and without it such items are left out. An unreadable folder lists
// nothing.
std::string FolderListing(const std::wstring& folder, bool listAll);

} // namespace vell::windows
