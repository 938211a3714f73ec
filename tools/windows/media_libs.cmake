# The media libraries that tools/windows/media-libs.sh builds into its cache folder, for this tree's
# triple: VELL_MINGW_MEDIA_PREFIX is their prefix (include/, lib/, lib/pkgconfig/), and empty, with a
# warning, while the script has not built them. The script names the folder of its current key, so a
# change of the pins, the toolchain or the script leads to the libraries built for it. find_package and
# pkg-config look there and in the toolchain's folders only, and zlib is its static library (FindZLIB would
# take the import library of zlib's DLL, which lies beside it).
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/media-libs.sh --folder OUTPUT_VARIABLE VELL_MINGW_MEDIA_LIBS
                ERROR_VARIABLE why RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/media-libs.sh)
if(status EQUAL 0)
    set(VELL_MINGW_MEDIA_PREFIX ${VELL_MINGW_MEDIA_LIBS}/${VELL_MINGW_TRIPLE})
    list(APPEND CMAKE_FIND_ROOT_PATH ${VELL_MINGW_MEDIA_PREFIX})
    set(ENV{PKG_CONFIG_LIBDIR} ${VELL_MINGW_MEDIA_PREFIX}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
    set(ZLIB_USE_STATIC_LIBS ON)
else()
    set(VELL_MINGW_MEDIA_PREFIX "")
    message(WARNING "The media libraries are not built (tools/windows/media-libs.sh builds them): "
                    "${VELL_MINGW_MEDIA_LIBS} ${why}")
endif()

# vell_add_media_libs_smoke(): media_libs_smoke.exe of this tree's triple, linked statically with the
# libraries as the media code finds them: libxml2 and zlib through find_package, the others through
# pkg-config. Only where the libraries are built.
function(vell_add_media_libs_smoke)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SMOKE_MEDIA REQUIRED libavformat libavcodec libavutil taglib libjpeg libpng libtiff-4
                      libopenjp2)
    find_package(LibXml2 REQUIRED)
    find_package(ZLIB REQUIRED)
    add_executable(media_libs_smoke ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/media_libs_smoke.cpp)
    target_include_directories(media_libs_smoke SYSTEM PRIVATE ${SMOKE_MEDIA_STATIC_INCLUDE_DIRS})
    target_compile_options(media_libs_smoke PRIVATE ${SMOKE_MEDIA_STATIC_CFLAGS_OTHER} -municode)
    target_link_options(media_libs_smoke PRIVATE -municode)
    target_link_libraries(media_libs_smoke PRIVATE ${SMOKE_MEDIA_STATIC_LDFLAGS} LibXml2::LibXml2 ZLIB::ZLIB
                                                   ws2_32)
endfunction()
