# The test frameworks. With BUILD_TESTING (on by default; test.sh's trees) GoogleTest and Google Benchmark
# are required. Off (run.sh's tree, which builds only what the demo runs) neither need be installed: every
# folder still declares its tests beside its code, against empty stand-ins for GoogleTest's targets, and
# vell_leave_tests_out_of_all() takes the targets that link them out of the default build.
option(BUILD_TESTING "Build the tests and benchmarks (needs GoogleTest and Google Benchmark)" ON)

if(BUILD_TESTING)
    find_package(GTest REQUIRED)
else()
    foreach(framework GTest::gtest GTest::gtest_main GTest::gmock GTest::gmock_main)
        add_library(${framework} INTERFACE IMPORTED)
    endforeach()
endif()

# Marks EXCLUDE_FROM_ALL every target under the folder that links GoogleTest or the tests' support.
function(vell_leave_tests_out_of_all folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(libraries ${target} LINK_LIBRARIES)
        if(libraries MATCHES "(^|;)(GTest::|velltesting|vellmediatesting)")
            set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
        endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        vell_leave_tests_out_of_all(${subfolder})
    endforeach()
endfunction()
