# Convert: the Save As dialog and the save of an image (Win32 build only).
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/convertimage.cpp)
endif()
