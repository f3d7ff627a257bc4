# Photo CD image access: our own decoder behind the operations the Photo CD
# reader calls (portable, both builds).
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/photocd/photocd.cpp)
