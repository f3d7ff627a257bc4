# The clipboard's device-independent bitmap blocks, checked and copied.
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clipboarddib.cpp)
