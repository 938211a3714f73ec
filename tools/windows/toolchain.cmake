# Cross-builds the Windows tree for x86-64 with MinGW-w64: the -posix compilers (the default thread model
# has no std::thread or std::mutex), every program and library linked statically against the compiler's
# runtime, so that nothing but the system's DLLs and our own is needed beside it.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=tools/windows/toolchain.cmake
set(CMAKE_SYSTEM_NAME Windows)
# (toolchain-i686.cmake sets both for the 32-bit agent's tree first.)
if(NOT DEFINED VELL_MINGW_TRIPLE)
    set(CMAKE_SYSTEM_PROCESSOR x86_64)
    set(VELL_MINGW_TRIPLE x86_64-w64-mingw32)
endif()
set(CMAKE_C_COMPILER ${VELL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELL_MINGW_TRIPLE}-windres)

# Libraries and headers of the target only; programs (python, the generators) of the build machine. The
# media libraries' builds (media-libs.sh) give their prefix, where the earlier ones are installed.
set(CMAKE_FIND_ROOT_PATH /usr/${VELL_MINGW_TRIPLE} ${VELL_MINGW_MEDIA_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
