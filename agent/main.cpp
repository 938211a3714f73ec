// Toxwell32: the agent process that runs the media bodies for the plug-in.
#include "agent/agent_application.h"

int main(int argc, char** argv) {
    return vell::agent::RunAgentApplication(argc, argv);
}
