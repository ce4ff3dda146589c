# Platform-free rules of the emulator handling, built into the setup and the host tests.
set(EMULATOR_PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Version.cpp ${CMAKE_CURRENT_LIST_DIR}/InstallRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FolderRules.cpp)
