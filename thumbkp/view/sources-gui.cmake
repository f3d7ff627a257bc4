# The viewers and the slide show (Win32 build only).
if(WIN32)
  list(APPEND THUMBKP_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/viewerimage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fullscreen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fitscreen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/viewimage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/slideshow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/slideshowwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/slideshowdialog.cpp)
endif()
