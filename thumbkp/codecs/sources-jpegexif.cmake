# The Orientation tag of a JPEG file's Exif segment.
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegexif.cpp)
