# Platform-free rules of the extractor, built into it and into the host tests.
set(ARCHIVE_PORTABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/EntryName.cpp)
