# The window part of the base layer (Win32 build only): the application
# state, GDI guards, dialog running, the error box and busy mode, which the
# window code of every layer above uses.
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/applicationsettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/busy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowservices.cpp)
endif()
