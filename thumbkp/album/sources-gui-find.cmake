# The Find menu's commands and the Find dialog (Win32 build only).
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/findcommands.cpp)
endif()
