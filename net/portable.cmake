# Platform-free sources of the server protocol, built into the setup and the host tests.
set(NET_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MD5Checksum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReplyText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaggedReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeFileName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignedReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UrlEscape.cpp)
