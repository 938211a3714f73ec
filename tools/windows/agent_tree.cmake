# The Windows agent's tree: Drossel32.exe, the agent with the media bodies, for the toolchain's triple
# (i686: the agent that the plug-in carries; x86-64: the same agent for wine64, which the tests run).
# The Windows tree builds it (windows/agent/) with VELL_AGENT_TREE on; included by the top-level
# CMakeLists.txt in place of the rest. Every library is compiled as the agent needs it: static, since the
# plug-in writes the agent out alone, with the platform stand-ins linked in (VELL_PLATFORM_STATIC) and the
# host's API as the agent's proxy over the link (VELL_HOST_API_PROXY), not the host's DLL. Only the agent
# and the media libraries' program are built here; the libraries' tests run in the Linux tree.
# The C library's 64-bit file offsets and sizes (off_t, st_size), 32 bits otherwise even for x86-64; and
# MinGW's own printf family, which formats as C99 and Linux do (%zu, %lld, the digits of a double) where
# the system's msvcrt does not. (Not in the toolchain files, which key the media libraries' cache.)
add_compile_definitions(_FILE_OFFSET_BITS=64 __USE_MINGW_ANSI_STDIO=1)
add_compile_definitions(VELL_HOST_API_PROXY VELL_PLATFORM_STATIC)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
# The folders register tests of the Windows tree; this tree runs none.
function(gtest_discover_tests)
endfunction()
function(vell_add_display_test)
endfunction()
function(vell_wine_test)
endfunction()
add_library(velltesting INTERFACE)
target_include_directories(velltesting INTERFACE ${CMAKE_SOURCE_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/media_libs.cmake)
if(NOT VELL_MINGW_MEDIA_PREFIX)
    message(FATAL_ERROR "The agent needs the media libraries: run tools/windows/media-libs.sh")
endif()
vell_add_media_libs_smoke()
# The names of the libraries that the Linux tree loads on first use (base/loaded_libraries.h), which the
# loaders' sources name; this tree links the libraries instead.
include(${CMAKE_SOURCE_DIR}/cmake/LoadedLibraries.cmake)

foreach(folder base platform host/api platform/windows core files media/framework media/audio media/sound
               media/images media/movies recording media/recording_functions media/id3 media/bodies)
    add_subdirectory(${folder})
endforeach()

# The agent: the Windows agent application over the generated interfaces, the Linux agent's body table
# and the media engine (windows/agent/media_bodies.cpp), the version resource by which the plug-in knows it.
include(${CMAKE_CURRENT_LIST_DIR}/winlink.cmake)
vell_generate_from_function_tables(agent_body_table gen_agent_functions.py agent
                                   ${VELL_GENERATED_DIR}/agent/agent_body_table.inc)
set(agent ${CMAKE_SOURCE_DIR}/windows/agent)
add_executable(Drossel32 ${CMAKE_SOURCE_DIR}/windows/drossel32/Drossel32.rc ${agent}/agent_main.cpp
                         ${agent}/agent_runtime.cpp ${agent}/agent_call_service.cpp ${agent}/host_call_sender.cpp
                         ${agent}/media_bodies.cpp ${CMAKE_SOURCE_DIR}/agent/agent_bodies.cpp
                         ${CMAKE_SOURCE_DIR}/windows/agentlink/midl_memory.cpp
                         ${CMAKE_SOURCE_DIR}/windows/agentlink/wide_text.cpp
                         ${CMAKE_SOURCE_DIR}/agent/proxy/proxy_runtime.cpp
                         ${CMAKE_SOURCE_DIR}/agent/proxy/host_extensions_proxy.cpp
                         ${CMAKE_SOURCE_DIR}/agent/proxy/sealed_files_windows.cpp ${VELL_WINLINK_PROXY}
                         ${VELL_WINLINK_GENERATED}/agent_call_demux.cpp ${VELL_WINLINK_GENERATED}/host_call_client.cpp
                         $<TARGET_OBJECTS:winlink_server_stubs_agent_call>
                         $<TARGET_OBJECTS:winlink_client_stubs_host_call> ${VELL_WINLINK_GUARD})
target_include_directories(Drossel32 PRIVATE ${VELL_WINLINK_STUBS} ${VELL_WINLINK_GENERATED})
vell_layer_include_roots(Drossel32 drossel32 PRIVATE)
target_link_libraries(Drossel32 PRIVATE vellmedia rpcrt4)
set_target_properties(Drossel32 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set_source_files_properties(${CMAKE_SOURCE_DIR}/windows/drossel32/Drossel32.rc PROPERTIES
                            OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/windows/drossel32/Drossel32.manifest)
add_dependencies(Drossel32 winlink_generated winlink_proxy_generated winlink_guard agent_body_table)
# The plug-in carries the agent without its debugging information, which stays beside it in the build
# (Drossel32.debug, which the program names for a debugger by a GNU debug link). The 32-bit agent is
# large-address-aware: 64-bit Windows gives it 4 GB of address space instead of 2.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    target_link_options(Drossel32 PRIVATE -Wl,--large-address-aware)
endif()
add_custom_command(TARGET Drossel32 POST_BUILD
    COMMAND ${VELL_MINGW_TRIPLE}-objcopy --only-keep-debug Drossel32.exe Drossel32.debug
    COMMAND ${VELL_MINGW_TRIPLE}-objcopy --strip-debug --add-gnu-debuglink=Drossel32.debug Drossel32.exe
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Moving the agent's debugging information to Drossel32.debug")

# The sources of this tree, for the Windows tree's layer check. Drossel32.exe is made here, at the top,
# from the agent's own sources: they count as compiled into its library (windows/drossel32).
vell_write_layer_sources(${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/layer_sources.txt)
file(READ ${CMAKE_BINARY_DIR}/layer_sources.txt layer_sources)
string(REGEX REPLACE "(^|\n)\\.\t(windows|agent)/" "\\1windows/drossel32\t\\2/" layer_sources "${layer_sources}")
file(WRITE ${CMAKE_BINARY_DIR}/layer_sources.txt "${layer_sources}")
