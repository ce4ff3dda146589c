# Platform-free utilities of the framework, built into it and into the host tests.
set(UILIB_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Utils/ZipArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utils/AttrParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utils/ImageDesc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utils/ProgressFill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utils/ShadowLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utils/TextFit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utils/DisplayScale.cpp)
