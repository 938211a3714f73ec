// The identity of one build of the plug-in and its agent, made when the build tree is first configured
// (agentlink/CMakeLists.txt). The agent names it at its check-in, and the plug-in refuses an agent that
// names another, so that a plug-in never serves its calls through the agent of another build.
#pragma once

#include <string_view>

namespace vell::agentlink {

// "vellarion-build:" and 32 hexadecimal digits.
std::string_view BuildIdentity();

} // namespace vell::agentlink
