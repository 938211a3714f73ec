# The i386 agent's tree beside a 64-bit tree (VELL_PAIRED_BUILD_DIR): paired/Vellarion.bundle holds that
# tree's plug-in with this tree's agent and its ID3 module, the plug-in's 64-bit build with its 32-bit agent. The agent carries
# the 64-bit tree's build identity (agentlink/CMakeLists.txt), so the plug-in takes it as its own. The
# calculation scripts of the families that run in the agent run against it with the 64-bit vellhost
# (test.sh runs them through tools/i386/run.sh).
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4 OR NOT VELL_AGENT_LINK)
    message(FATAL_ERROR "VELL_PAIRED_BUILD_DIR is for the i386 agent's tree (tools/i386/toolchain.cmake)")
endif()
set(paired_bundle ${CMAKE_BINARY_DIR}/paired/Vellarion.bundle)
add_custom_target(paired_bundle ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VELL_PAIRED_BUILD_DIR}/Vellarion.bundle ${paired_bundle}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Toxwell32> ${paired_bundle}/Toxwell32
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vellid3module> ${paired_bundle}/
    DEPENDS Toxwell32 vellid3module
    COMMENT "Putting the i386 agent and its ID3 module beside the 64-bit plug-in in paired/Vellarion.bundle")

set(paired_families forwarded sound_convert sound_create sound_edit sound_fade sound_gain sound_info
                    sound_settings sound_play images movies metadata recording)
foreach(family IN LISTS paired_families)
    add_test(NAME paired_calculations/${family}
             COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/testing/run_calculations.py
                     --vellhost ${VELL_PAIRED_BUILD_DIR}/bin/vellhost --bundle ${paired_bundle}
                     ${CMAKE_SOURCE_DIR}/testing/calculations/${family}.calc)
endforeach()

# The shared globals record written by each build and read by both, across the processes.
add_test(NAME paired_shared_page
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/shared_page_check.py
                 ${VELL_PAIRED_BUILD_DIR}/bin/shared_page_fields $<TARGET_FILE:shared_page_fields>)

# One body of every link message written by each build and read by both, across the processes.
add_test(NAME paired_link_messages
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/link_message_check.py
                 ${VELL_PAIRED_BUILD_DIR}/bin/link_message_fields $<TARGET_FILE:link_message_fields>)
