# Platform-free rules of the shell, built into the setup and the host tests.
set(SHELL_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AppId.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HandoverParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwitchParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiskSpaceRule.cpp)
