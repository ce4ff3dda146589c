# Platform-free sources of the log, built into the setup and the host tests.
set(LOG_PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogFormat.cpp)
