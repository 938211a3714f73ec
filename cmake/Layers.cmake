# The layers table (layers.txt): which libraries each library builds on. vell_link_layer(TARGET [LAYER])
# links a target with the libraries of its layer's row and puts on its include path only the folders
# that the row allows (vell_layer_include_roots), so that the compiler finds no header above it.
file(STRINGS ${CMAKE_SOURCE_DIR}/layers.txt vell_layer_rows REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/layers.txt)
foreach(row IN LISTS vell_layer_rows)
    string(REPLACE "|" ";" cells "${row}")
    list(GET cells 0 library)
    list(GET cells 1 folders)
    list(GET cells 2 uses)
    string(STRIP "${library}" library)
    string(STRIP "${folders}" folders)
    string(STRIP "${uses}" uses)
    string(REGEX REPLACE "[ \t]+" ";" folders "${folders}")
    string(REGEX REPLACE "[ \t]+" ";" uses "${uses}")
    set_property(GLOBAL PROPERTY VELL_LAYER_USES_${library} "${uses}")
    set_property(GLOBAL PROPERTY VELL_LAYER_FOLDERS_${library} "${folders}")
    set_property(GLOBAL APPEND PROPERTY VELL_LAYERS ${library})
    set_property(GLOBAL APPEND PROPERTY VELL_LAYER_ALL_FOLDERS ${folders})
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
    vell_layer_include_roots(${target} ${layer} PUBLIC)
endfunction()

# The folders of LAYER's row and of every row it builds on, directly or through others.
function(vell_layer_allowed_folders layer out)
    set(seen ${layer})
    set(pending ${layer})
    set(folders)
    while(pending)
        list(POP_FRONT pending current)
        get_property(own GLOBAL PROPERTY VELL_LAYER_FOLDERS_${current})
        list(APPEND folders ${own})
        get_property(uses GLOBAL PROPERTY VELL_LAYER_USES_${current})
        foreach(used IN LISTS uses)
            if(NOT used IN_LIST seen)
                list(APPEND seen ${used})
                list(APPEND pending ${used})
            endif()
        endforeach()
    endwhile()
    set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Whether PATH is FOLDER or lies below it (both relative to the source root; "" is the root itself).
function(_vell_path_in_folder path folder out)
    string(FIND "${path}/" "${folder}/" at)
    if(folder STREQUAL "" OR at EQUAL 0)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# _vell_view_folder(FROM TO RELATIVE): makes TO/RELATIVE show FROM/RELATIVE as far as the folders in
# view_allowed reach (every library folder is in view_folders): a link to the whole folder where it lies
# in an allowed folder and no other library's folder lies below it, else a folder that holds links to what
# it may show.
function(_vell_view_folder from to relative)
    set(inside FALSE)
    foreach(folder IN LISTS view_allowed)
        _vell_path_in_folder("${relative}" "${folder}" in)
        if(in)
            set(inside TRUE)
        endif()
    endforeach()
    set(leaves_out FALSE)
    set(leads_to)
    foreach(folder IN LISTS view_folders)
        _vell_path_in_folder("${folder}" "${relative}" below)
        if(below AND NOT folder STREQUAL relative)
            if(NOT folder IN_LIST view_allowed)
                set(leaves_out TRUE)
            endif()
            # The first name below RELATIVE on the way to the folder.
            string(LENGTH "${relative}" skip)
            if(skip GREATER 0)
                math(EXPR skip "${skip} + 1")
            endif()
            string(SUBSTRING "${folder}" ${skip} -1 rest)
            string(REGEX REPLACE "/.*" "" name "${rest}")
            list(APPEND leads_to "${name}")
        endif()
    endforeach()
    if(relative STREQUAL "")
        set(prefix "")
    else()
        set(prefix "${relative}/")
    endif()
    if(inside AND NOT leaves_out)
        file(CREATE_LINK ${from}/${relative} ${to}/${relative} SYMBOLIC)
        return()
    endif()
    file(MAKE_DIRECTORY ${to}/${relative})
    set(names ${leads_to})
    if(inside)
        # A file added here is to be linked too: the build configures again when the folder changes.
        file(GLOB names LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${from}/${relative} ${from}/${prefix}*)
    endif()
    list(REMOVE_DUPLICATES names)
    foreach(name IN LISTS names)
        set(child "${prefix}${name}")
        if(name IN_LIST leads_to)
            # Another library's folder is left out, unless an allowed one lies in it.
            set(reaches_allowed ${inside})
            if(child IN_LIST view_folders AND NOT child IN_LIST view_allowed)
                set(reaches_allowed FALSE)
            endif()
            foreach(folder IN LISTS view_allowed)
                _vell_path_in_folder("${folder}" "${child}" below)
                if(below)
                    set(reaches_allowed TRUE)
                endif()
            endforeach()
            if(reaches_allowed)
                _vell_view_folder(${from} ${to} ${child})
            endif()
        else()
            file(CREATE_LINK ${from}/${child} ${to}/${child} SYMBOLIC)
        endif()
    endforeach()
endfunction()

# vell_layer_include_roots(TARGET LAYER SCOPE): puts on TARGET's include path (SCOPE: PUBLIC, PRIVATE or
# INTERFACE) the source folders that LAYER's row allows and nothing else, so that the compiler finds no
# header of a library above it or beside it: a folder of the build, include_roots/LAYER, that links to
# them under their own names, made once per configuration. The generated files' folder stays whole: ninja
# ties a compile to the rule of a generated file it reads by the file's own path, which a link would hide
# (tools/check_layers.py refuses a generated file of a library above).
function(vell_layer_include_roots target layer scope)
    set(view ${CMAKE_BINARY_DIR}/include_roots/${layer})
    get_property(made GLOBAL PROPERTY VELL_LAYER_ROOTS_MADE_${layer})
    if(NOT made)
        vell_layer_allowed_folders(${layer} view_allowed)
        get_property(view_folders GLOBAL PROPERTY VELL_LAYER_ALL_FOLDERS)
        file(REMOVE_RECURSE ${view})
        _vell_view_folder(${CMAKE_SOURCE_DIR} ${view} "")
        set_property(GLOBAL PROPERTY VELL_LAYER_ROOTS_MADE_${layer} TRUE)
    endif()
    target_include_directories(${target} ${scope} ${view} ${VELL_GENERATED_DIR})
endfunction()

# vell_add_folder_library(NAME): the static library NAME of the calling folder's sources (its tests and
# the other platform's twins left out), linked with the libraries of its row and with the folders the row
# allows on its include path.
function(vell_add_folder_library name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "_test\\.cpp$|${VELL_OTHER_PLATFORM_SOURCES}")
    add_library(${name} STATIC ${sources})
    vell_link_layer(${name})
endfunction()

# vell_test_include_roots(TARGET...): the whole source root and the generated files on the include path of
# test programs, which may drive their library through the layers above it.
function(vell_test_include_roots)
    foreach(target IN LISTS ARGN)
        target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${VELL_GENERATED_DIR})
    endforeach()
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
    vell_test_include_roots(${name})
endfunction()


# vell_add_include_roots_check(NAME): a test that the compiler, with a library's own include path, finds the
# headers its row allows and refuses one of a library above it or beside it, in both include forms
# (cmake/IncludeRootsCheck.cmake): base/ sees no core/ header, platform/ nothing of platform/windows/
# within it, core/ the host API's headers but nothing of media/.
function(vell_add_include_roots_check name)
    set(cases
        "vellbase:found:quoted:base/status.h" "vellbase:found:angled:base/error_codes.inc"
        "vellbase:refused:quoted:core/handlers/call_record.h" "vellbase:refused:angled:core/handlers/call_record.h"
        "vellbase:refused:angled:hostapi/host.h"
        "vellplatform:found:quoted:platform/export.h" "vellplatform:refused:quoted:platform/windows/com.h"
        "vellplatform:refused:angled:platform/windows/com.h"
        "vellcore:found:angled:core/handlers/call_record.h" "vellcore:found:quoted:hostapi/host.h"
        "vellcore:found:quoted:core/error_messages.inc"
        "vellcore:refused:quoted:media/bodies/bodies.h" "vellcore:refused:angled:media/bodies/bodies.h")
    set(arguments)
    foreach(case IN LISTS cases)
        string(REGEX MATCH "^[^:]+" library "${case}")
        list(APPEND arguments "${case}:$<JOIN:$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>,|>")
    endforeach()
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}
                     "-DROOTS=${CMAKE_SOURCE_DIR}|${VELL_GENERATED_DIR}|${CMAKE_SOURCE_DIR}/host/api/include"
                     -P ${CMAKE_SOURCE_DIR}/cmake/IncludeRootsCheck.cmake -- ${arguments})
endfunction()
