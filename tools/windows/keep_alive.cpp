// Waits until the Wine session ends it (wineserver -k), so that Wine's own processes stay up between
// the test programs of a run.
#include <windows.h>

int main() {
    Sleep(INFINITE);
    return 0;
}
