// The Windows agent's program: Drossel32.exe, and the test agent with the test bodies.
#include "windows/agent/agent_runtime.h"

#include <windows.h>

#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const int code = vell::winagent::RunAgent(argc, argv);
    LocalFree(argv);
    return code;
}
