# Platform-free sources of the downloads, built into the setup and the host tests.
set(DOWNLOAD_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/StartDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormatSize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageNames.cpp)
