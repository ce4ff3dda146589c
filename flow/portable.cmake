# The install flow's order and rules, built into the setup and the host tests.
set(FLOW_PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstallFlow.cpp)
