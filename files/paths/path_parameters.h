// How a host parameter becomes a file-location record, and the folder codes (".D", ".U" ...) that name
// standard folders or ask the user with a panel.
//
// ResolvePathParameter serves the file and folder functions, insert and export and the media sources:
// the database's path style relative to the default folder, an absolute reference line, and folder
// codes. GetFileSpecParameter serves the metadata functions and the media bodies: it also accepts a
// container stored by reference, whose lines may take any form of FileSpecFromText and are resolved
// relative to the folder of the current database.
#pragma once

#include "base/status.h"

#include "core/shared/file_location.h"
#include "hostapi/types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vell::files {

// The parameter as a record. Answers the parser's status (0 exists, -43 missing, -120 folder missing,
// -35 volume not mounted ...), 555 when the parameter is a container with data (use the data instead),
// 20103 with its message for an unknown folder code, -128 for a cancelled panel.
// When endsWithSeparator is given and the text used ends in "/" or "\", it is set to true.
Status ResolvePathParameter(XFileSpec& out, const HostData* parameter, bool* endsWithSeparator = nullptr);

// True when the parameter is a path whose text to resolve is empty ("", or a text whose first line is
// empty): it names the default folder only by naming nothing. Functions that delete, trash, move,
// rename or replace refuse it.
bool IsEmptyPathParameter(const HostData* parameter);

// A text beginning with "/" as an absolute path of the database's style, any other relative to the
// base; kind prefixes are refused (-50).
Status ResolveFMStylePath(XFileSpec& out, const char* text, const XFileSpec& base);

// The folder named by the code in the text's second character (".D", ".T" ...). For ".U" and ".V" the
// text from its fourth character is the panel's message; ".V" sets the handler's result text to the
// chosen file's name and answers its folder. An unknown code fails with 20103 "Unrecognized code - must
// be ..."; ".W" with -50. On Windows the codes name the known folders (platform/windows/folder_codes.h).
Status ResolveFolderCode(const std::string& text, XFileSpec& out);

// The current database file as a record (with the parser's status: -43 for a missing file still names
// its folder); none when the database is hosted; -108 when the host reports no path.
Status GetDatabaseFileSpec(std::optional<XFileSpec>& out);

// The folder of the current database, against which relative references resolve, also when the
// database file itself is missing (only its folder is needed); none when the database is hosted; else
// the failure of GetDatabaseFileSpec.
Status GetDatabaseFolderSpec(std::optional<XFileSpec>& out);

// Parameter index (from 0) as a record: a text as ResolvePathParameter reads it, or as an absolute
// reference; a container stored by reference through its first line that names an existing item.
// -50 for a missing or unusable parameter, 555 for a container holding data.
Status GetFileSpecParameter(const HostDataVect* parms, uint32_t index, XFileSpec& out);

// The text of a container stored by reference, read line by line (lines end at CR, LF or CR LF; empty
// lines are skipped): out := the first line that names an existing item through FileSpecFromText with
// the base (null for a hosted database: only absolute lines can work). Without such a line, the last
// line's status; without any line, out is empty. A text above 511 bytes or a line above 1023 bytes is
// refused (-1410), not cut.
Status FileSpecFromReferenceLines(const std::string& text, const XFileSpec* base, XFileSpec& out);

// The open panel: path := the chosen item's POSIX path; -128 when cancelled. The start folder, message
// and prompt may be null.
Status RunOpenPanel(std::string& path, const XFileSpec* start, const char16_t* message,
                    const char16_t* prompt, bool filesOnly);
Status ChooseFolderPanel(std::string& path, const XFileSpec* start, const char16_t* message,
                         const char16_t* prompt);
Status ChooseFilePanel(std::string& path, const XFileSpec* start, const char16_t* message,
                       const char16_t* prompt);
// The file panel opened at the start record's folder; out := the chosen file.
Status ChooseItemToFileSpec(XFileSpec& out, const XFileSpec* start, const char16_t* message,
                            const char16_t* prompt);

// The number of UTF-16 units before the terminating zero; 0 for null.
size_t UTF16Length(const char16_t* text);

} // namespace vell::files
