# UnRAR from Debian's source package, built as a static library with its DLL
# interface (RAROpenArchiveEx ...). The object lists are read from the
# package's own makefile so that a new upstream version brings its own file
# list; isnt.cpp is the Windows-only extra.
debian_source(unrar-nonfree UNRAR_SRC)

file(READ ${UNRAR_SRC}/makefile _unrar_mk)
string(REPLACE "\\\n" " " _unrar_mk "${_unrar_mk}")

# unrar_sources(OUT LIST...): the .cpp files of the makefile's object lists.
function(unrar_sources out)
  set(sources ${UNRAR_SRC}/isnt.cpp)
  foreach(var ${ARGN})
    if(NOT _unrar_mk MATCHES "\n${var}=([^\n]*)")
      message(FATAL_ERROR "unrar makefile: no ${var} list")
    endif()
    string(REGEX MATCHALL "[A-Za-z0-9_]+\\.o" objs "${CMAKE_MATCH_1}")
    foreach(o ${objs})
      string(REGEX REPLACE "\\.o$" ".cpp" cpp ${o})
      list(APPEND sources ${UNRAR_SRC}/${cpp})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

get_filename_component(UNRAR_COMPAT ${CMAKE_CURRENT_LIST_DIR}/../archive/unrar-compat ABSOLUTE)

# The library: the makefile's `lib` target (OBJECTS and LIB_OBJ).
unrar_sources(UNRAR_SOURCES OBJECTS LIB_OBJ)
add_library(unrar STATIC ${UNRAR_SOURCES} ${UNRAR_COMPAT}/ComUtil.cpp)
target_include_directories(unrar PRIVATE ${UNRAR_COMPAT}/include)
target_include_directories(unrar SYSTEM INTERFACE ${UNRAR_SRC})
target_compile_definitions(unrar PRIVATE RARDLL SILENT UNICODE _UNICODE)
target_compile_options(unrar PRIVATE -w)
target_link_libraries(unrar PUBLIC powrprof ole32 oleaut32 wbemuuid)

# UnRAR's own command-line tool for Windows (the makefile's `unrar` target:
# OBJECTS and UNRAR_OBJ), the yardstick of the extraction benchmark: the same
# code under the same Wine. Built only for the benchmark, as bin/unrar.exe.
unrar_sources(UNRAR_TOOL_SOURCES OBJECTS UNRAR_OBJ)
add_executable(unrar_tool EXCLUDE_FROM_ALL ${UNRAR_TOOL_SOURCES} ${UNRAR_COMPAT}/ComUtil.cpp)
set_target_properties(unrar_tool PROPERTIES OUTPUT_NAME unrar)
target_include_directories(unrar_tool PRIVATE ${UNRAR_COMPAT}/include ${UNRAR_SRC})
target_compile_definitions(unrar_tool PRIVATE UNRAR UNICODE _UNICODE)
# -O2 as Debian builds the package.
target_compile_options(unrar_tool PRIVATE -w -O2)
target_link_libraries(unrar_tool PRIVATE powrprof ole32 oleaut32 wbemuuid)
