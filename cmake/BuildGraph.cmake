# vell_add_build_graph_check(NAME DIR): a test that the build graph of the tree DIR has every edge to its
# generated files. After a build, ninja's record of the files each compile read must name no generated
# file whose rule the compile does not wait for: such a compile passes in a whole build only by the order
# things happen to run in, and fails when its target is built alone on a clean tree.
function(vell_add_build_graph_check name dir)
    if(CMAKE_GENERATOR MATCHES "Ninja")
        add_test(NAME ${name} COMMAND ${CMAKE_MAKE_PROGRAM} -C ${dir} -t missingdeps)
        set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "No missing dependencies"
                                                FAIL_REGULAR_EXPRESSION "Missing dep:")
    endif()
endfunction()
