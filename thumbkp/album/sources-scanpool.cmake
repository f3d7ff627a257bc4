# The decoding threads of a scan (portable: std::thread in both builds).
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/scanpool.cpp)
