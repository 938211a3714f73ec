# What `cmake --install` installs, into the GNU folders: vellhost in bin/, and in the plug-in's own folder
# <libdir>/vellarion/ the private shared libraries (the host's API and the platform stand-ins, versioned
# with the project's major version) and the bundle Vellarion.bundle/ (the plug-in, its strings table and,
# with the agent link, the agent and its launch-agent template; the ID3 module). The programs find the private libraries
# by RUNPATHs relative to their own place ($ORIGIN), so the installed folder may be moved as a whole; the
# build tree keeps its RUNPATH into build/lib. The licence and the names of the libraries loaded at run
# time go to the documentation folder.
include(GNUInstallDirs)

set(VELL_INSTALL_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/vellarion)
set(VELL_INSTALL_BUNDLE_DIR ${VELL_INSTALL_PRIVATE_DIR}/Vellarion.bundle)

set_target_properties(vellhostapi vellplatform PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# $ORIGIN of a program in bin/ to the private folder, and of the bundle's files to the bundle's parent.
file(RELATIVE_PATH bin_to_private /${CMAKE_INSTALL_BINDIR} /${VELL_INSTALL_PRIVATE_DIR})
set(bundle_programs Vellarion)
if(VELL_AGENT_LINK)
    list(APPEND bundle_programs Toxwell32)
endif()
if(TARGET vellid3module)
    list(APPEND bundle_programs vellid3module)
endif()

# CMake's own rewrite of a RUNPATH at install edits it in place, and pads the build tree's with empty entries
# to make room, which the loader reads as the current folder. The installed targets are linked instead with
# the build tree's library folder, repeated until the installed RUNPATH fits in its place, and the installed
# copy's RUNPATH is rewritten here: vell_install_runpath(RUNPATH DESTINATION targets...).
function(vell_install_runpath runpath destination)
    string(LENGTH "${runpath}" wanted)
    set(padded ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
    string(LENGTH "${padded}" length)
    while(length LESS wanted)
        string(APPEND padded ":${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
        string(LENGTH "${padded}" length)
    endwhile()
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${padded}")
        install(CODE "file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/\
$<TARGET_FILE_NAME:${target}>\" OLD_RPATH \"${padded}\" NEW_RPATH \"${runpath}\")")
    endforeach()
endfunction()

install(TARGETS vellhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vellhostapi vellplatform LIBRARY DESTINATION ${VELL_INSTALL_PRIVATE_DIR} NAMELINK_SKIP)
install(TARGETS ${bundle_programs} RUNTIME DESTINATION ${VELL_INSTALL_BUNDLE_DIR}
                                   LIBRARY DESTINATION ${VELL_INSTALL_BUNDLE_DIR})
vell_install_runpath("$ORIGIN/${bin_to_private}" ${CMAKE_INSTALL_BINDIR} vellhost)
vell_install_runpath("$ORIGIN" ${VELL_INSTALL_PRIVATE_DIR} vellhostapi vellplatform)
vell_install_runpath("$ORIGIN/.." ${VELL_INSTALL_BUNDLE_DIR} ${bundle_programs})
install(FILES ${VELL_BUNDLE_DIR}/Localizable.strings DESTINATION ${VELL_INSTALL_BUNDLE_DIR})
if(VELL_AGENT_LINK)
    install(FILES ${VELL_BUNDLE_DIR}/org.vellarion.Toxwell32.plist DESTINATION ${VELL_INSTALL_BUNDLE_DIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/loaded_libraries.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# vellhost looks for the bundle beside its bin/ folder (the build tree's place), then where it is installed.
target_compile_definitions(vellhost PRIVATE VELLHOST_INSTALLED_BUNDLE="${VELL_INSTALL_BUNDLE_DIR}")
