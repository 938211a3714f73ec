# The layers table (layers.txt): which libraries each library builds on. vell_link_layer(TARGET [LAYER])
# links a target with the libraries of its layer's row.
file(STRINGS ${CMAKE_SOURCE_DIR}/layers.txt vell_layer_rows REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/layers.txt)
foreach(row IN LISTS vell_layer_rows)
    string(REPLACE "|" ";" cells "${row}")
    list(GET cells 0 library)
    list(GET cells 2 uses)
    string(STRIP "${library}" library)
    string(STRIP "${uses}" uses)
    string(REGEX REPLACE "[ \t]+" ";" uses "${uses}")
    set_property(GLOBAL PROPERTY VELL_LAYER_USES_${library} "${uses}")
    set_property(GLOBAL APPEND PROPERTY VELL_LAYERS ${library})
endforeach()

# The libraries that stand for `layer` at link time: the library itself when the build has it (the host
# API as its headers), else what it builds on.
function(vell_layer_link_items layer out)
    get_property(known GLOBAL PROPERTY VELL_LAYERS)
    if(NOT layer IN_LIST known)
        message(FATAL_ERROR "${layer} is not a row of layers.txt")
    endif()
    get_property(uses GLOBAL PROPERTY VELL_LAYER_USES_${layer})
    set(items)
    if(layer STREQUAL "vellhostapi")
        list(APPEND items hostapi_headers)
    elseif(TARGET ${layer})
        set(${out} ${layer} PARENT_SCOPE)
        return()
    endif()
    foreach(used IN LISTS uses)
        vell_layer_link_items(${used} used_items)
        list(APPEND items ${used_items})
    endforeach()
    list(REMOVE_DUPLICATES items)
    set(${out} ${items} PARENT_SCOPE)
endfunction()

function(vell_link_layer target)
    set(layer ${target})
    if(ARGC GREATER 1)
        set(layer ${ARGV1})
    endif()
    get_property(uses GLOBAL PROPERTY VELL_LAYER_USES_${layer})
    set(items)
    foreach(used IN LISTS uses)
        vell_layer_link_items(${used} used_items)
        list(APPEND items ${used_items})
    endforeach()
    if(items)
        list(REMOVE_DUPLICATES items)
        target_link_libraries(${target} PUBLIC ${items})
    endif()
endfunction()

# vell_add_folder_library(NAME): the static library NAME of the calling folder's sources (its tests and
# the other platform's twins left out), with the source root on its include path and linked with the
# libraries of its row.
function(vell_add_folder_library name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "_test\\.cpp$|${VELL_OTHER_PLATFORM_SOURCES}")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    vell_link_layer(${name})
endfunction()

# vell_add_tests(NAME SOURCES files... LIBRARIES libraries... [BUNDLE] [ENVIRONMENT var=value...])
# A program of GoogleTest tests, linked with the libraries it tests, the host's API library and
# GoogleTest, its tests discovered for CTest. With BUNDLE it also loads the plug-in bundle into host
# sessions: the bundle is built first and its folder is VELL_BUNDLE_DIR.
function(vell_add_tests name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "BUNDLE" "" "SOURCES;LIBRARIES;ENVIRONMENT")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} velltesting vellhostapi GTest::gtest_main)
    if(arg_BUNDLE)
        target_compile_definitions(${name} PRIVATE VELL_BUNDLE_DIR="${VELL_BUNDLE_DIR}")
        add_dependencies(${name} Vellarion bundle_strings)
    endif()
    if(arg_ENVIRONMENT)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# vell_generate_from_function_tables(TARGET SCRIPT WHAT OUTPUTS...)
# Runs a generator of the function table (core/functions.txt) with the output kind WHAT; the custom target
# TARGET stands for its outputs.
function(vell_generate_from_function_tables target script what)
    set(outputs ${ARGN})
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND Python3::Interpreter ${VELL_TOOLS_DIR}/${script} ${VELL_FUNCTIONS}
                ${VELL_GENERATED_DIR} ${what}
        DEPENDS ${VELL_FUNCTIONS} ${VELL_TOOLS_DIR}/${script} ${VELL_TABLE_TOOLS}
        COMMENT "Generating ${target}")
    add_custom_target(${target} DEPENDS ${outputs})
endfunction()

# vell_add_fuzz_target(NAME LIBRARY): a libFuzzer target of NAME.cpp that fuzzes code of LIBRARY. Built by
# clang in a build tree of its own (tools/run-fuzzers.sh), where the whole tree is compiled with the
# fuzzer's coverage and AddressSanitizer; its corpus is the folder corpus/<name without _fuzz> beside it.
function(vell_add_fuzz_target name library)
    add_executable(${name} EXCLUDE_FROM_ALL ${name}.cpp)
    target_link_libraries(${name} PRIVATE ${library} vellhostapi)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
endfunction()

