# The window side of printing: the print dialogs and their hooks, album
# printing, image printing and the File menu's printing commands (Win32 build only).
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/printalbum.cpp
    ${CMAKE_CURRENT_LIST_DIR}/printcommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/printdialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/printimage.cpp)
endif()
