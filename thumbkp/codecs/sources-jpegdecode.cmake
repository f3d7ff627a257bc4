list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegcolor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegdecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpeghuffman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegidct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpeginput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegmarkers.cpp)
