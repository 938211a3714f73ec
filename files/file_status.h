// The file-system statuses that the path routines and the file functions answer. They are the system's
// own numbers (users' scripts test them), whatever the platform's errno values are.
#pragma once

#include <cstdint>

namespace vell {

inline constexpr int32_t kFileOK = 0;
inline constexpr int32_t kFileNotSupported = -4;    // the operation does not exist on this platform
inline constexpr int32_t kFileNoSuchVolume = -35;   // the volume is not mounted, or the record has none
inline constexpr int32_t kFileIOError = -36;        // an input or output error, or an unknown failure
inline constexpr int32_t kFileBadName = -37;        // a name that cannot name an item in its folder
inline constexpr int32_t kFileNotFound = -43;       // the item is missing (its folder exists)
inline constexpr int32_t kFileDuplicateName = -48;  // an item of that name is already there
inline constexpr int32_t kFileParameterError = -50; // a bad text or parameter
inline constexpr int32_t kFileAccessDenied = -54;   // no permission
inline constexpr int32_t kFileNoMemory = -108;      // no memory, or a failed platform query
inline constexpr int32_t kFileFolderMissing = -120; // the item's folder is missing, or a base is no folder
inline constexpr int32_t kUserCanceled = -128;      // the user cancelled a panel
inline constexpr int32_t kFileIsAFolder = -1302;    // a folder where a file was expected
inline constexpr int32_t kFileNotAFolder = -1407;   // a file where a folder was expected
inline constexpr int32_t kFileNameTooLong = -1410;  // a name or path that does not fit where it must go
inline constexpr int32_t kContainerHasData = 555;   // the parameter is a container with data, not a path
inline constexpr int32_t kFolderCodeReported = 996; // an error result has been set already

} // namespace vell
