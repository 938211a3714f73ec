// The parsers that turn a location's text into a file-location record: POSIX paths, Windows paths, the
// database's path style with a volume name in front ("/Disk/Users/a/b.jpg"), the same with a kind
// prefix as container references carry it ("imagemac:/Disk/Users/a/b.jpg", "file:../b.jpg"), and paths
// relative to a base folder. FileSpecFromText picks the parser from the text's shape.
//
// Every parser clears its output and fills it; on failure the output must not be used. The base may be
// the output record itself. Statuses: 0 success, -35 no such volume, -43 item missing, -50 bad text,
// -108 no memory or no boot volume name, -120 folder missing or base not a folder, -1407 not a folder,
// -1410 a name, volume or folder chain that does not fit the record (never cut to fit).
#pragma once

#include "base/status.h"

#include "core/shared/file_location.h"
#include "files/paths/fs_ref.h"

#include <cstdint>
#include <string_view>

namespace vell::files {

// Any form; relative forms are resolved against the base. On success the existence status of the
// result (0 exists, -43 missing, -120 folder missing, -35 volume not mounted).
Status FileSpecFromText(XFileSpec& out, const char* text, const XFileSpec& base);

// An absolute POSIX path, or one that begins with "~" (the home folder replaces that one character).
Status FileSpecFromPOSIXPath(XFileSpec& out, const char* path);

// A "/"-separated path relative to a base folder.
Status ResolveRelativePOSIXPath(XFileSpec& out, const char* text, const XFileSpec& base);

// "X:\..." or "\\server\...".
Status FileSpecFromWindowsPath(XFileSpec& out, const char* text);

// The path that the system's file functions take, as FileSpecToNativePath writes it: the POSIX path on
// Linux, the Windows path on Windows.
Status FileSpecFromNativePath(XFileSpec& out, const char* path);

// A "\"-separated path relative to a base folder; answers 0 without checking existence.
Status ResolveRelativeWindowsPath(XFileSpec& out, const char* text, const XFileSpec& base);

// The kind word of the reference prefix the text begins with ("imagemac" for "imagemac:/..."), or an
// empty view when there is none.
std::string_view FindReferencePrefix(const char* text);

// The database's path style, absolute ("/Disk/a/b") or relative to the base (null: no base), with a
// kind prefix required (requirePrefix) or refused.
Status FileSpecFromFMPath(XFileSpec& out, const char* text, const XFileSpec* base, bool requirePrefix);
Status FileSpecFromAbsoluteFMPath(XFileSpec& out, const char* text, bool requirePrefix);

// Folders and name from the part of an absolute path behind its volume; the tail begins with the
// separator (-120 otherwise). A tail ending in the separator designates its last folder.
Status FileSpecSetPOSIXTail(XFileSpec& location, std::string_view tail);
Status FileSpecSetWindowsTail(XFileSpec& location, std::string_view tail);

// The record of a file-system reference (a POSIX path, or a Windows path in the Windows tree), or of
// an alias's target.
Status FileSpecFromFSRef(XFileSpec& out, const FSRef& ref);
Status FileSpecFromAlias(XFileSpec& out, const AliasRecord& alias);

} // namespace vell::files
