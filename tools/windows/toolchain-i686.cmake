# Cross-builds the 32-bit agent Drossel32.exe (windows/drossel32/) for i686 with MinGW-w64; the rest as
# toolchain.cmake. These machines run no 32-bit program: it is built and checked, never run.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
