# Third-party code for the Windows target comes from Debian: mingw packages,
# header-only packages, or source packages unpacked into the build tree.
set(DEPS_DIR ${CMAKE_BINARY_DIR}/_deps)

function(debian_source pkg out_var)
  set(dest ${DEPS_DIR}/${pkg})
  if(NOT EXISTS ${dest}/.unpacked)
    message(STATUS "Unpacking Debian source package ${pkg}")
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/cmake/debian-source.sh ${pkg} ${dest}
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "could not get the source of ${pkg}")
    endif()
  endif()
  set(${out_var} ${dest} PARENT_SCOPE)
endfunction()

# pugixml: the layout files' XML parser.
debian_source(pugixml PUGIXML_SRC)
add_library(pugixml STATIC ${PUGIXML_SRC}/src/pugixml.cpp)
target_include_directories(pugixml SYSTEM PUBLIC ${PUGIXML_SRC}/src)
# Layouts are parsed from memory: no stream API (it pulls in the whole
# iostream and locale machinery, ~700 KB) and no XPath.
target_compile_definitions(pugixml PUBLIC PUGIXML_WCHAR_MODE PUGIXML_NO_STL PUGIXML_NO_XPATH)
target_compile_options(pugixml PRIVATE -w)

# zlib from Debian's mingw package.
find_library(ZLIB_STATIC NAMES libz.a z REQUIRED)
add_library(zlib_static INTERFACE)
target_link_libraries(zlib_static INTERFACE ${ZLIB_STATIC})

# stb_image from Debian's header-only package. Only its folder is added, not
# the host's /usr/include.
add_library(stb INTERFACE)
target_include_directories(stb SYSTEM INTERFACE /usr/include/stb)

# GoogleTest from Debian's source package, cross-built for the tests.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${DEPS_DIR}/googletest-build EXCLUDE_FROM_ALL)
include(${CMAKE_CURRENT_LIST_DIR}/Unrar.cmake)
