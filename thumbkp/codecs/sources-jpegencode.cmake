list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegencheaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegencfdct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegenchuffman.cpp)
