# The Windows agent link's generated pieces, for the Windows tree (x86-64) and the 32-bit agent's own
# tree (i686) alike: the interface definitions and routine tables from tools/gen_winlink.py, widl's
# stubs of both interfaces for the tree's architecture, and the RPC guard compiled by clang.
#   VELL_WINLINK_GENERATED   the folder of the generated sources (winlink/ of the generated folder)
#   VELL_WINLINK_STUBS       the folder of widl's headers and stubs (include it)
#   winlink_client_stubs_agent_call and the like: widl's stubs as object libraries; the plug-in links the
#   agent call's client and the host call's server, the agent the other two
if(NOT DEFINED VELL_SOURCE_ROOT)
    set(VELL_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
endif()
set(VELL_WINLINK_GENERATED ${VELL_GENERATED_DIR}/winlink)
set(VELL_WINLINK_STUBS ${VELL_WINLINK_GENERATED}/${CMAKE_SYSTEM_PROCESSOR})
set(winlink_idl ${VELL_WINLINK_GENERATED}/winlink_types.idl ${VELL_WINLINK_GENERATED}/agent_call.idl
                ${VELL_WINLINK_GENERATED}/host_call.idl)
set(VELL_WINLINK_TABLES ${VELL_WINLINK_GENERATED}/agent_call_procedures.h ${VELL_WINLINK_GENERATED}/agent_call_demux.cpp
                        ${VELL_WINLINK_GENERATED}/host_call_routines.cpp ${VELL_WINLINK_GENERATED}/host_call_client.cpp)
add_custom_command(
    OUTPUT ${winlink_idl} ${VELL_WINLINK_TABLES}
    COMMAND Python3::Interpreter ${VELL_TOOLS_DIR}/gen_winlink.py ${VELL_SOURCE_ROOT}/host/api/catalogue.txt
            ${VELL_SOURCE_ROOT}/core/functions.txt ${VELL_GENERATED_DIR}
    DEPENDS ${VELL_SOURCE_ROOT}/host/api/catalogue.txt ${VELL_SOURCE_ROOT}/core/functions.txt
            ${VELL_TOOLS_DIR}/gen_winlink.py ${VELL_TOOLS_DIR}/gen_agentlink.py
            ${VELL_TOOLS_DIR}/hostapi_catalogue.py ${VELL_TOOLS_DIR}/function_table.py ${VELL_TOOLS_DIR}/tables.py
    COMMENT "Generating the Windows agent link's interfaces")

# widl of the target: 4-byte structure alignment, so that the object handle is the link's 12 bytes.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(winlink_widl x86_64-w64-mingw32-widl)
    set(winlink_clang_target x86_64-w64-mingw32)
else()
    set(winlink_widl i686-w64-mingw32-widl)
    set(winlink_clang_target i686-pc-windows-msvc)
endif()
set(widl_options --win32-align 4 --win64-align 4 -Oicf --prefix-server=Serve_ -I${VELL_WINLINK_GENERATED})
add_custom_command(
    OUTPUT ${VELL_WINLINK_STUBS}/winlink_types.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELL_WINLINK_STUBS}
    COMMAND ${winlink_widl} ${widl_options} -h -H ${VELL_WINLINK_STUBS}/winlink_types.h
            ${VELL_WINLINK_GENERATED}/winlink_types.idl
    DEPENDS ${winlink_idl}
    COMMENT "widl: the link's types")
foreach(interface agent_call host_call)
    add_custom_command(
        OUTPUT ${VELL_WINLINK_STUBS}/${interface}.h ${VELL_WINLINK_STUBS}/${interface}_c.c
               ${VELL_WINLINK_STUBS}/${interface}_s.c
        COMMAND ${winlink_widl} ${widl_options} -h -H ${VELL_WINLINK_STUBS}/${interface}.h
                -c -C ${VELL_WINLINK_STUBS}/${interface}_c.c -s -S ${VELL_WINLINK_STUBS}/${interface}_s.c
                ${VELL_WINLINK_GENERATED}/${interface}.idl
        DEPENDS ${winlink_idl} ${VELL_WINLINK_STUBS}/winlink_types.h
        COMMENT "widl: ${interface}")
endforeach()
add_custom_target(winlink_generated DEPENDS ${VELL_WINLINK_STUBS}/agent_call.h ${VELL_WINLINK_STUBS}/host_call.h
                                            ${VELL_WINLINK_TABLES})

# widl's stubs, as objects of their own: widl's C code is not ours to hold to our (C++) warnings.
#   winlink_client_stubs_<interface>, winlink_server_stubs_<interface>
foreach(interface agent_call host_call)
    foreach(side client server)
        string(SUBSTRING ${side} 0 1 letter)
        set(target winlink_${side}_stubs_${interface})
        add_library(${target} OBJECT ${VELL_WINLINK_STUBS}/${interface}_${letter}.c)
        set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -w)
        target_include_directories(${target} PRIVATE ${VELL_WINLINK_STUBS})
    endforeach()
endforeach()

# The guard: the one unit with structured exception handling, which GCC does not have. The 32-bit object
# is built for the MSVC target (clang has no 32-bit SEH for MinGW); its safe-handler table, which GNU ld
# cannot place, is dropped: an image without that table admits every registered handler.
set(VELL_WINLINK_GUARD ${VELL_WINLINK_STUBS}/rpc_guard.obj)
set(guard_commands COMMAND clang --target=${winlink_clang_target} -fms-extensions -O2 -Wall -Werror
                           -I${VELL_SOURCE_ROOT} -c ${VELL_SOURCE_ROOT}/windows/agentlink/rpc_guard.c -o ${VELL_WINLINK_GUARD})
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    list(APPEND guard_commands COMMAND i686-w64-mingw32-objcopy --remove-section .sxdata ${VELL_WINLINK_GUARD})
endif()
add_custom_command(
    OUTPUT ${VELL_WINLINK_GUARD}
    ${guard_commands}
    DEPENDS ${VELL_SOURCE_ROOT}/windows/agentlink/rpc_guard.c ${VELL_SOURCE_ROOT}/windows/agentlink/rpc_guard.h
    COMMENT "clang: the RPC guard")
set_source_files_properties(${VELL_WINLINK_GUARD} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
# The rule lives in this folder: a target here must ask for the object, or the libraries of other folders
# that link it find no rule to make it.
add_custom_target(winlink_guard DEPENDS ${VELL_WINLINK_GUARD})

# The agent's host-API proxy is the one generated for the Linux agent (tools/gen_hostapi_proxy.py); it
# sends through the Linux link's stub signatures (tools/gen_agentlink.py), which the Windows agent
# defines over HostCallInterface (host_call_client.cpp).
set(VELL_WINLINK_PROXY ${VELL_GENERATED_DIR}/agent/proxy/hostapi_proxy.cpp)
set(winlink_messages ${VELL_GENERATED_DIR}/agentlink/messages)
add_custom_command(
    OUTPUT ${winlink_messages}/hostapi_messages.inc ${winlink_messages}/hostapi_declarations.inc
           ${winlink_messages}/agentcall_ids.inc ${winlink_messages}/agentcall_declarations.inc
           ${winlink_messages}/agentcall_definitions.inc ${winlink_messages}/hostapi_client.cpp
           ${winlink_messages}/hostapi_server.cpp
    COMMAND Python3::Interpreter ${VELL_TOOLS_DIR}/gen_agentlink.py ${VELL_SOURCE_ROOT}/host/api/catalogue.txt
            ${VELL_SOURCE_ROOT}/core/functions.txt ${VELL_GENERATED_DIR}
    DEPENDS ${VELL_SOURCE_ROOT}/host/api/catalogue.txt ${VELL_SOURCE_ROOT}/core/functions.txt
            ${VELL_TOOLS_DIR}/gen_agentlink.py
            ${VELL_TOOLS_DIR}/agentlink_layout.py ${VELL_TOOLS_DIR}/hostapi_catalogue.py
            ${VELL_TOOLS_DIR}/function_table.py ${VELL_TOOLS_DIR}/tables.py
    COMMENT "Generating the agent link's messages")
add_custom_command(
    OUTPUT ${VELL_WINLINK_PROXY} ${VELL_GENERATED_DIR}/agent/proxy/hostapi_proxied.inc
           ${VELL_GENERATED_DIR}/agent/proxy/hostapi_roundtrip_test.cpp
    COMMAND Python3::Interpreter ${VELL_TOOLS_DIR}/gen_hostapi_proxy.py ${VELL_SOURCE_ROOT}/host/api/catalogue.txt
            ${VELL_GENERATED_DIR}
    DEPENDS ${VELL_SOURCE_ROOT}/host/api/catalogue.txt ${VELL_TOOLS_DIR}/gen_hostapi_proxy.py
            ${VELL_TOOLS_DIR}/agentlink_layout.py ${VELL_TOOLS_DIR}/hostapi_catalogue.py ${VELL_TOOLS_DIR}/tables.py
    COMMENT "Generating the agent's host-API proxy")
add_custom_target(winlink_proxy_generated DEPENDS ${VELL_WINLINK_PROXY} ${winlink_messages}/hostapi_messages.inc
                                                  ${winlink_messages}/hostapi_declarations.inc
                                                  ${winlink_messages}/agentcall_ids.inc)
