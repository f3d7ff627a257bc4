# The ImageFile menu's commands and their dialogs (Win32 build only).
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/imagefilecommands.cpp)
endif()
