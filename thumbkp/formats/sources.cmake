list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rleimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iff.cpp)
# Captures a device bitmap through the display driver: window code (Win32 only).
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bitmaptoimage.cpp)
endif()
