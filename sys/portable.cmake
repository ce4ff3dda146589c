# Platform-free sources of the system layer, built into the setup and the host tests.
set(SYS_PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Utf8.cpp ${CMAKE_CURRENT_LIST_DIR}/Sha256.cpp)
