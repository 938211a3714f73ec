// How a host parameter becomes a file-location record, and the folder codes (".D", ".U" ...) that name
// standard folders or ask the user with a panel.
//
// ResolvePathParameter serves the file and folder functions, insert and export and the media sources:
// the database's path style relative to the default folder, an absolute reference line, and folder
// codes. GetFileSpecParameter serves the metadata functions and the media bodies: it also accepts a
// container stored by reference, whose lines may take any form of FileSpecFromText and are resolved
// relative to the folder of the current database.
#pragma once

#include "core/file_location.h"
#include "hostapi/types.h"

#include <cstdint>
#include <string>

namespace vell {

// The parameter as a record. Answers the parser's status (0 exists, -43 missing, -120 folder missing,
// -35 volume not mounted ...), 555 when the parameter is a container with data (use the data instead),
// 996 when an error result has been set already (an unknown folder code), -128 for a cancelled panel.
// When endsWithSeparator is given and the text used ends in "/" or "\", it is set to true.
int32_t ResolvePathParameter(XFileSpec& out, const HostData* parameter, bool* endsWithSeparator = nullptr);

// True when the parameter is a path whose text to resolve is empty ("", or a text whose first line is
// empty): it names the default folder only by naming nothing. Functions that delete, trash, move,
// rename or replace refuse it.
bool IsEmptyPathParameter(const HostData* parameter);

// A text beginning with "/" as an absolute path of the database's style, any other relative to the
// base; kind prefixes are refused (-50).
int32_t ResolveFMStylePath(XFileSpec& out, const char* text, const XFileSpec& base);

// The folder named by the code in the text's second character (".D", ".T" ...). For ".U" and ".V" the
// text from its fourth character is the panel's message; ".V" sets the handler's result text to the
// chosen file's name and answers its folder. An unknown code sets the error result 20103 and answers
// 996; ".W" answers -50.
int32_t ResolveFolderCode(const std::string& text, XFileSpec& out);

// The current database file as a record; 1 (out empty) when the database is hosted, -108 when the host
// reports no path.
int32_t GetDatabaseFileSpec(XFileSpec& out);

// The folder of the current database, against which relative references resolve: 0, also when the
// database file itself is missing (only its folder is needed); 1 (out empty) for a hosted database;
// else the status of GetDatabaseFileSpec.
int32_t GetDatabaseFolderSpec(XFileSpec& out);

// Parameter index (from 0) as a record: a text as ResolvePathParameter reads it, or as an absolute
// reference; a container stored by reference through its first line that names an existing item.
// -50 for a missing or unusable parameter, -1 for a container holding data.
int32_t GetFileSpecParameter(const HostDataVect* parms, uint32_t index, XFileSpec& out);

// The text of a container stored by reference, read line by line (lines end at CR, LF or CR LF; empty
// lines are skipped): out := the first line that names an existing item through FileSpecFromText with
// the base (null for a hosted database: only absolute lines can work). Without such a line, the last
// line's status; without any line 0 (1 without a base) and out empty. A text above 511 bytes or a line
// above 1023 bytes is refused (-1410), not cut.
int32_t FileSpecFromReferenceLines(const std::string& text, const XFileSpec* base, XFileSpec& out);

// The open panel: path := the chosen item's POSIX path; -128 when cancelled. The start folder, message
// and prompt may be null.
int32_t RunOpenPanel(std::string& path, const XFileSpec* start, const char16_t* message,
                     const char16_t* prompt, bool filesOnly);
int32_t ChooseFolderPanel(std::string& path, const XFileSpec* start, const char16_t* message,
                          const char16_t* prompt);
int32_t ChooseFilePanel(std::string& path, const XFileSpec* start, const char16_t* message,
                        const char16_t* prompt);
// The file panel opened at the start record's folder; out := the chosen file.
int32_t ChooseItemToFileSpec(XFileSpec& out, const XFileSpec* start, const char16_t* message,
                             const char16_t* prompt);

// The number of UTF-16 units before the terminating zero; 0 for null.
size_t UTF16Length(const char16_t* text);

} // namespace vell
