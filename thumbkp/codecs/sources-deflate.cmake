# Deflate streams over zlib (the one library the product links), for PNG.
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/deflate.cpp)
