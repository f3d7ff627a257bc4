# Metafile import and Photo CD import: the readers (both builds), and the
# window code they use in the Win32 build (playing a metafile into a display
# bitmap, the two size dialogs), which the Win32 command-line tool links too.
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pcd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wmf.cpp)
if(WIN32)
  list(APPEND THUMBKP_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/metafile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pcdsizedialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wmfsizedialog.cpp)
endif()
