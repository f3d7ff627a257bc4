# The ImageFile menu's commands and their dialogs, and the Edit menu's
# clipboard and maintenance commands (Win32 build only).
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/imagefilecommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editcommands.cpp)
endif()
