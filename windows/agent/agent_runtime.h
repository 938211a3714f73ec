// The Windows agent application: started by the plug-in with the host's process id as its only
// argument, it finds the shared section, the ready event and both endpoints by that id, serves
// AgentCallInterface, reaches the host through the plug-in's HostCallInterface, runs the bodies on its
// main thread and ends on procedure 0, or when the host process ends (the host watchdog; a body that
// holds the main thread keeps it at most 5 s longer).
#pragma once

#include <cstdint>
#include <functional>

namespace vell::winagent {

// Runs the agent for the command line; answers the process's exit code.
int RunAgent(int argc, wchar_t** argv);

// The host process that the agent serves (0 before it starts).
uint32_t HostProcessId();

// Runs the work on the main thread and waits until it has run; false when the agent is ending.
bool RunOnMainThread(const std::function<void()>& work);

// Asks the main thread to end the agent.
void RequestQuit();

// The shared page (4096 bytes), null before the agent has opened it.
uint8_t* SharedPage();

// The set-up of the agent's bodies, defined beside its body table: the full agent's media engine runs
// from before the agent serves until it ends. False ends the agent's start.
bool StartBodies();
void StopBodies();

} // namespace vell::winagent
