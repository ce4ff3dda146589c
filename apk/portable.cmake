# Platform-free parts of the APK handling, built into the setup and the host tests.
set(APK_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Badging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipCheck.cpp)
