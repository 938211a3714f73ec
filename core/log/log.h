// The process's log: one plain-text file named after the plug-in, opened by a function for the length of
// its call. Lines read "<time> <name>[<thread>]: <message>\r\n", the time as "Mon dd HH:MM:SS" with
// English month names (the day padded with a blank below 10). A level mask selects the messages: bit n
// enables level n.
//
// The file is <state folder>/<name>.log: $XDG_STATE_HOME, else $HOME/.local/state (created with mode
// 0700), else $TMPDIR, else /tmp. It is opened without following a symbolic link and created with mode
// 0600; a file larger than 1 MiB is started afresh. On Windows it is <temporary folder>\<name>.log,
// shared for reading and never started afresh.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>

namespace vell {

inline constexpr uint32_t kLogInitialMask = 0x7F;
inline constexpr uint64_t kLogRestartSize = 1024 * 1024; // larger files are started afresh

// The path of the log file for a name ("application" for a null or empty name); "" when the name
// cannot be a file name (it holds a "/", on Windows also a "\" or ":", or is "." or "..").
std::string LogFilePath(const char* name);

// Opens the log (closing one that is open) and sets the mask from the shared log level, when there is a
// globals record. A file that cannot be opened leaves the log closed; answers whether it is open.
bool LogOpen(const char* name);
void LogClose();

void LogPrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogVPrintf(int level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
// Writes one line with the time, the log's name and the calling thread.
void LogWrite(const char* message);

bool LogIsEnabled(int level);
uint32_t LogGetMask();
void LogSetMask(uint32_t mask);      // values above 255 are stored as 255
uint32_t LogSwapMask(uint32_t mask); // answers the previous mask
// The highest set bit of the low 8 bits as a level 0 to 7; 3 for an empty mask.
int LogMaskToLevel(uint32_t mask);
// The mask that enables levels 0 to level: 2 to the power (level + 1), less 1; level is taken as 0 to 7.
uint32_t LogMaskForLevel(int32_t level);

// The time field of a line: "Mon dd HH:MM:SS" with English month names, the day padded with a blank.
std::string LogTimeText(const std::tm& local);

// Writes "Vellarion error #a/b.\n" to the standard error stream.
void PrintErrorToStderr(int a, int b);

} // namespace vell
