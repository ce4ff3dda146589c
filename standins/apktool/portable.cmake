# The platform-free APK reader and the tool's command line, built into the
# stand-ins and into the host tests.
set(APKTOOL_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ApkReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResChunks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp)
