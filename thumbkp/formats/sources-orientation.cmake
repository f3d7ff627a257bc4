# Pictures stored turned or mirrored, brought upright.
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/orientation.cpp)
