# The arithmetic of album and image printing (both builds).
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/printgeometry.cpp)
