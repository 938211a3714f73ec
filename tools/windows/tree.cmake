# The Windows tree, cross-built with MinGW-w64 (toolchain.cmake) and tested under the 64-bit Wine: the
# base library, the host's API as a DLL, vellhost.exe with its test plug-in, the Windows system's wrappers
# (platform/windows/), the core and file libraries with their Windows forms, and the programs of windows/.
# Included by the top-level CMakeLists.txt in place of the Linux tree.

# The C library's 64-bit file offsets and sizes (off_t, st_size), 32 bits otherwise even for x86-64; and
# MinGW's own printf family, which formats as C99 and Linux do (%zu, %lld, the digits of a double) where
# the system's msvcrt does not. (Not in the toolchain files, which key the media libraries' cache.)
add_compile_definitions(_FILE_OFFSET_BITS=64 __USE_MINGW_ANSI_STDIO=1)

# GoogleTest from Debian's sources, built for the target; its own code is not ours to hold to our warnings.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
endforeach()

# DLLs are named as Windows names them: vellhostapi.dll, not libvellhostapi.dll.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")

# Wine runs every program of the tree: in a prefix of the build tree with a throwaway home. The tests
# share one Wine session, which a fixture starts before them and ends after them.
set(VELL_WINE_ROOT ${CMAKE_BINARY_DIR}/wine)
set(VELL_WINE ${CMAKE_CURRENT_LIST_DIR}/wine.sh ${VELL_WINE_ROOT})
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELL_WINE} run)

add_executable(wine_keep_alive ${CMAKE_CURRENT_LIST_DIR}/keep_alive.cpp)
set_target_properties(wine_keep_alive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELL_WINE_ROOT})
add_test(NAME wine_session_start COMMAND ${VELL_WINE} start)
add_test(NAME wine_session_end COMMAND ${VELL_WINE} stop)
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_session_end PROPERTIES FIXTURES_CLEANUP wine)

# The download tests' HTTP server on 127.0.0.1 (http_test_server.py); its tests find its port in a file.
add_test(NAME wine_http_start COMMAND ${VELL_WINE} http-start)
add_test(NAME wine_http_end COMMAND ${VELL_WINE} http-stop)
set_tests_properties(wine_http_start PROPERTIES FIXTURES_SETUP wine_http)
set_tests_properties(wine_http_end PROPERTIES FIXTURES_CLEANUP wine_http)
set(VELL_WINE_HTTP_PORT_FILE "Z:${VELL_WINE_ROOT}/http.port")

# Under Wine a test program runs as a few tests, each one Wine process with a share of its cases (Google
# Test's sharding), where a process per case would cost a Wine start-up each. The folders' own calls
# register their programs unchanged.
set(VELL_WINE_TEST_SHARDS 4)
function(gtest_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
    cmake_parse_arguments(property "" "" "ENVIRONMENT" ${arg_PROPERTIES})
    vell_wine_test(${target} ENVIRONMENT ${property_ENVIRONMENT} PROPERTIES ${property_UNPARSED_ARGUMENTS})
endfunction()

# vell_wine_test(TARGET [FIXTURES name...] [ENVIRONMENT var=value...] [PROPERTIES ...]): the test
# program's shards as tests in the Wine session, with further fixtures (wine_http) where they need them.
function(vell_wine_test target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FIXTURES;ENVIRONMENT;PROPERTIES")
    math(EXPR last "${VELL_WINE_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
        set(name ${target}_shard${shard})
        add_test(NAME ${name} COMMAND ${target})
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "wine;${arg_FIXTURES}" TIMEOUT 600
                             ENVIRONMENT "GTEST_TOTAL_SHARDS=${VELL_WINE_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};${arg_ENVIRONMENT}"
                             ${arg_PROPERTIES})
    endforeach()
endfunction()

# A test program whose cases show real windows: its cases run on the virtual display, alone, since the
# windows of other tests' programs on the session's desktop would take the focus and the front from its own.
# VELL_DISPLAY_TESTS names them for the tests that touch the session's desktop and run after them.
set(VELL_DISPLAY_TESTS winplatform_display_tests core_display_tests)
function(vell_add_display_test name target)
    add_test(NAME ${name} COMMAND ${VELL_WINE} run $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300 RUN_SERIAL TRUE)
endfunction()

# The media libraries (media_libs.cmake), which the agents and the plug-in's ID3 side link, and a program
# linked with them statically that reads under Wine what the Linux tools read from the same files
# (media_libs_smoke_test.py): the x86-64 build here, and the i686 build of the 32-bit agent's tree in
# Wine's 32-bit half (a skip that says why where the kernel runs no 32-bit programs).
include(${CMAKE_CURRENT_LIST_DIR}/media_libs.cmake)
if(NOT VELL_MINGW_MEDIA_PREFIX)
    message(FATAL_ERROR "The Windows tree needs the media libraries: run tools/windows/media-libs.sh")
endif()
vell_add_media_libs_smoke()
set(smoke_test ${CMAKE_CURRENT_LIST_DIR}/media_libs_smoke_test.py --wine ${VELL_WINE} --versions
               ${VELL_MINGW_MEDIA_LIBS}/versions.txt)
add_test(NAME windows_media_libraries COMMAND Python3::Interpreter ${smoke_test} --program
                                              $<TARGET_FILE:media_libs_smoke>)
add_test(NAME windows_media_libraries_i686
         COMMAND Python3::Interpreter ${smoke_test} --program ${CMAKE_BINARY_DIR}/drossel32/bin/media_libs_smoke.exe
                 --run run-32)
set_tests_properties(windows_media_libraries windows_media_libraries_i686 PROPERTIES FIXTURES_REQUIRED wine
                                                                                     TIMEOUT 600)
set_tests_properties(windows_media_libraries_i686 PROPERTIES SKIP_RETURN_CODE 77)

# The tests' support headers; the calculation scripts and the media fixtures stay with the Linux tree.
add_library(velltesting INTERFACE)
target_include_directories(velltesting INTERFACE ${CMAKE_SOURCE_DIR})

add_subdirectory(base)
add_subdirectory(platform)
add_subdirectory(platform/windows)
add_subdirectory(host/api)
add_subdirectory(host/vellhost)
add_subdirectory(core)
add_subdirectory(files)
# The agent link and the agent (their own folders), on the interfaces that winlink.cmake generates.
include(${CMAKE_CURRENT_LIST_DIR}/winlink.cmake)
add_subdirectory(windows/agent)
add_subdirectory(windows/agentlink)
# The plug-in, which carries the agent program and forwards to it through the link.
add_subdirectory(windows/plugin)

# The layer check by the sources this tree and the agents' trees compile (their maps are written
# when the build configures them).
vell_write_layer_sources(${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/layer_sources.txt)
add_test(NAME layers_include_check COMMAND Python3::Interpreter ${VELL_TOOLS_DIR}/check_layers.py ${CMAKE_SOURCE_DIR}
                                           --sources ${CMAKE_BINARY_DIR}/layer_sources.txt
                                           --sources ${CMAKE_BINARY_DIR}/drossel32/layer_sources.txt
                                           --sources ${CMAKE_BINARY_DIR}/agent64/layer_sources.txt)
# The compiler itself refuses an include of a library above: each library sees only its row's folders.
vell_add_include_roots_check(layers_include_roots)
# Every compile of this tree and of the agents' trees waits for the generated files it reads
# (cmake/BuildGraph.cmake).
vell_add_build_graph_check(build_graph_edges ${CMAKE_BINARY_DIR})
vell_add_build_graph_check(build_graph_edges_drossel32 ${CMAKE_BINARY_DIR}/drossel32)
vell_add_build_graph_check(build_graph_edges_agent64 ${CMAKE_BINARY_DIR}/agent64)
# No unit reads the environment through the C library's narrow getenv (check_environment_reads.py).
add_test(NAME windows_environment_reads_wide
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_environment_reads.py x86_64-w64-mingw32-nm
                 ${CMAKE_BINARY_DIR})
