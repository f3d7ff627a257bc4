list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tiff/ccitt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff/tiffdirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff/tiffsource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff/tiffstrips.cpp)
