# The window code of the album: the album view, the commands and their
# dialogs and file dialogs, and the window side of adding images (Win32 build
# only).
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/albumview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/albumcommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filedialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/infodialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preferencedialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addingdialogs.cpp)
endif()
