# The window code of thumbkp.exe (Win32 build only).
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/winmain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statusbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/modulepath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/framegeometry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shellsettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/openalbum.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filedrop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowclose.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp)
endif()
