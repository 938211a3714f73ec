// The writers that turn a file-location record back into text (the POSIX path that file operations
// need, the reference text that containers and the file functions show, relative paths), the checks
// that every parser and file function ends with, and the normalisation that gives a record the
// spelling of its item as stored on disk.
#pragma once

#include "base/status.h"

#include "core/shared/file_location.h"
#include "files/paths/fs_ref.h"

#include <cstdint>
#include <string>

namespace vell::files {

// The absolute POSIX path: "/" + folders + name for a record on the boot volume, else the mount path of
// the volume of the record's name (found ignoring case). Status 0, or -35 when the volume is not mounted
// (or the record has none) and -108 when the boot volume's name cannot be had; on failure the path is
// empty, never a path from "/" without the volume.
Status FileSpecToPOSIXPath(const XFileSpec& location, std::string& path);
// The status FileSpecToPOSIXPath would answer.
Status FileSpecPOSIXPathStatus(const XFileSpec& location);
// The mount path of the record's volume ("/" for the boot volume); -35 when the volume is not mounted
// (or the record has none), -108 when the boot volume's name cannot be had.
Status VolumeMountPath(const XFileSpec& location, std::string& mountPath);

// The path that the system's file functions take for the record: the POSIX path on Linux, the Windows
// path ("C:\a\b.jpg", UTF-8, of any length the record holds: the file calls take its extended-length
// form, base/file_access.h) on Windows. The status as FileSpecToPOSIXPath's.
Status FileSpecToNativePath(const XFileSpec& location, std::string& path);

// The word that follows the kind in absolute reference texts: "mac" in the Linux tree, "win" in the
// Windows tree ("imagewin:/C:/Users/a/b.jpg").
extern const char* const kReferenceKindSuffix;

// "<kind>mac:/<volume>/<folders>/<name>" (without "<kind>mac:" for an empty kind; without the volume
// for a Windows UNC location; "win" for "mac" in the Windows tree). Answers FileSpecExists of the
// record; the text is produced in any case.
Status FileSpecToReferenceText(const XFileSpec& location, std::string& text, const char* kind);

// The reference text of the target relative to the base folder ("image:../pics/b.jpg"); for a target
// on a network volume just its name. The Windows form relates only records on the system drive: any
// other answers -35 with no text.
Status RelativeReferenceText(const XFileSpec& target, std::string& text, const char* kind,
                             const XFileSpec& base);
// Relative paths without a kind: "../pics/b.jpg" and "..\pics\b.jpg". -120 (and an empty text) when
// the base is no folder; the Windows form also when the volumes differ.
Status RelativePOSIXPath(const XFileSpec& target, std::string& text, const XFileSpec& base);
Status RelativeWindowsPath(const XFileSpec& target, std::string& text, const XFileSpec& base);

// The path from the base folder to the target: ".." and the separator for each of the base's folders
// beyond those they share, then the target's folders and name beyond them joined by the separator.
// withVolumes roots both records at the boot volume's root (another volume through its mount path).
std::string RelativeFolderText(const XFileSpec& target, const XFileSpec& base, bool withVolumes,
                               char separator);

// "<volume>\<folders>\<name>" ("\\server\share\..." for a UNC location).
Status FileSpecToWindowsPath(const XFileSpec& location, std::string& path);
// The same in the system's text encoding; the conversion's status.
Status FileSpecToSystemWindowsPath(const XFileSpec& location, std::string& path);

// The trailing-separator rule every writer applies: a trailing separator (other than the text's first
// character) is removed, then one is appended when the text names a folder on disk that does not lie
// directly below the root.
void AdjustTrailingSeparator(std::string& text, char separator);

// 0 when the item exists; -35 for a record without a volume (without touching the file system); else
// the writer's or the file system's status.
Status FileSpecExists(const XFileSpec& location);
// True when the item exists and is a folder.
bool FileSpecIsDirectory(const XFileSpec& location);
// 0 the item exists, -43 it is missing in an existing folder, -120 its folder is missing; the writer's
// status when no path can be written.
Status FileSpecCheckParent(const XFileSpec& location);

// Whether the record's volume is a local file system (true also when that cannot be found out).
bool IsLocalVolume(const XFileSpec& location);

// Replaces the record by its item's spelling on disk (links resolved, the volume as mounted); for a
// missing item, its folder's. Other statuses leave the record unchanged.
Status NormalizeFileSpec(XFileSpec& location);

// The file-system reference of the record's item, and an alias record of it.
Status FileSpecToFSRef(const XFileSpec& location, FSRef& ref);
Status FileSpecToAlias(const XFileSpec& location, AliasRecord& alias);

} // namespace vell::files
