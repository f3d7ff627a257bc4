list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rleimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp.cpp)
# Captures a device bitmap through the display driver: part of the program's
# window code (Win32 only). The shell's folder is listed first; until it has
# contributed the program's own window code there is no program to link into.
if(WIN32 AND THUMBKP_GUI_SOURCES)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bitmaptoimage.cpp)
endif()
