// The agent application (Toxwell32): started by the plug-in, it plays host to its own copy of the plug-in
// entry, checks in with the plug-in through that entry's Init, and serves forwarded calls, running each
// body on its main thread. It ends when the plug-in tells it to quit, when the plug-in's process ends,
// when it is asked to terminate (SIGTERM), or at once when its Init is refused.
#pragma once

#include "hostapi/types.h"

#include <functional>
#include <string>

namespace vell::agent {

// The agent's main: answers the process's exit status (0 after an orderly end, 1 when the start failed).
int RunAgentApplication(int argc, char** argv);

// Start (stop flag other than 1): GetString 128, 129 and 131, then Init with API version 55 and the host
// version "Pro 14.0.1" through the entry; on 57 the media engine, the watchdog and the last check-in;
// answers 1 when started, 0 when not (the link stopped again). Stop (stop flag 1): the media engine, then
// Shutdown through the entry, then the watchdog; answers 0.
int AgentPluginLifecycle(const std::string& bundleFolder, int stopFlag);

// The agent's call record: API version 55, the bundle, the two host call-backs.
void InitAgentExternCallRecord(ExternCallRecord& record, const std::string& bundleFolder);

// Asks the application to terminate: the main thread runs the stop path and the process ends. From any
// thread; returns at once.
void TerminateAgentApplication();

// Whether the calling thread is the agent's main thread.
bool IsMainThread();
// Runs the task on the main thread and waits until it has run; false when the application ends first
// (the task then does not run).
bool PerformOnMainThread(const std::function<void()>& task);

// The agent's host call-backs: each sends its host-API message to the plug-in and answers the reply's
// code (0 when the message fails).
int16_t AgentStartScriptCallback(const HostText* fileName, const HostText* scriptName, uint8_t control,
                                 const HostData* parameter);
int16_t AgentCurrentEnvCallback(HostExprEnv* env);

} // namespace vell::agent
