# UnRAR from Debian's source package, built as a static library with its DLL
# interface (RAROpenArchiveEx ...). The object list is read from the package's
# own makefile (its `lib` target: OBJECTS and LIB_OBJ) so that a new upstream
# version brings its own file list; isnt.cpp is the Windows-only extra.
debian_source(unrar-nonfree UNRAR_SRC)

file(READ ${UNRAR_SRC}/makefile _unrar_mk)
string(REPLACE "\\\n" " " _unrar_mk "${_unrar_mk}")
set(UNRAR_SOURCES ${UNRAR_SRC}/isnt.cpp)
foreach(_var OBJECTS LIB_OBJ)
  if(NOT _unrar_mk MATCHES "\n${_var}=([^\n]*)")
    message(FATAL_ERROR "unrar makefile: no ${_var} list")
  endif()
  string(REGEX MATCHALL "[A-Za-z0-9_]+\\.o" _objs "${CMAKE_MATCH_1}")
  foreach(_o ${_objs})
    string(REGEX REPLACE "\\.o$" ".cpp" _cpp ${_o})
    list(APPEND UNRAR_SOURCES ${UNRAR_SRC}/${_cpp})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES UNRAR_SOURCES)

get_filename_component(UNRAR_COMPAT ${CMAKE_CURRENT_LIST_DIR}/../archive/unrar-compat ABSOLUTE)
add_library(unrar STATIC ${UNRAR_SOURCES} ${UNRAR_COMPAT}/ComUtil.cpp)
target_include_directories(unrar PRIVATE ${UNRAR_COMPAT}/include)
target_include_directories(unrar SYSTEM INTERFACE ${UNRAR_SRC})
target_compile_definitions(unrar PRIVATE RARDLL SILENT UNICODE _UNICODE)
target_compile_options(unrar PRIVATE -w)
target_link_libraries(unrar PUBLIC powrprof ole32 oleaut32 wbemuuid)
