# The stand-ins' shared, platform-free sources, also built into the host tests.
set(STANDIN_COMMON_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Zip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Json.cpp)
