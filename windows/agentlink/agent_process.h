// Starting and watching the Windows agent: the agent program is written out of the plug-in's resource
// into a per-version folder of the temporary folder that is the user's own (made with an access list for
// the user alone, or found owned by the user, no reparse point, and closed to other writers; a folder of
// that name that is not is passed over for the next name), through a temporary file and a rename, and held
// open against writes until the agent has started, then started with the host's process id as its only
// argument, and waited for, within a time limit, until it signals a ready event made for this start.
// A watcher notices its exit so that the next call starts it again. A running agent is adopted only when
// it is this process's own child; an agent that serves another host process never is.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace vell::winlink {

struct AgentStart {
    HMODULE module = nullptr;
    std::wstring companyName;
    std::chrono::milliseconds startLimit{300000};
    // Where the ready event's name goes (the start of the shared page, 128 bytes).
    char* readyEventName = nullptr;
};

// Makes sure that an agent runs: one that this process started and that still runs, a child of this
// process recognised by its program, or a new one. Answers 0, or a negative HRESULT-style status.
int32_t EnsureAgentRunning(const AgentStart& start);

// Whether the agent that the last EnsureAgentRunning started or adopted has ended since (its exit is
// noticed by the watcher); the binding to it is then stale.
bool AgentEndedSinceStart();

// Ends the agent that this process started (exit code 0x71756974) within the limit, after giving it the
// limit to end by itself; stops the watcher. An adopted agent is left alone.
void StopAgentProcess(std::chrono::milliseconds limit);

// Whether the file's version resource names the company, in any of its translations.
bool CompanyNameMatches(const std::wstring& path, const std::wstring& companyName);

// The folder and file that the agent program of these bytes is written to, when that folder is the user's
// own (the first of its names).
std::wstring AgentExecutablePath(const void* program, size_t size);

} // namespace vell::winlink
