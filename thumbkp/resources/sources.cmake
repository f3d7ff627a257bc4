# The resource script of thumbkp.exe (Win32 build only). The icon and cursor
# beside it are drawn by drawicons.py.
if(WIN32)
  list(APPEND THUMBKP_RC_SOURCES ${CMAKE_CURRENT_LIST_DIR}/thumbkp.rc)
  # Appended: the lists of the included scripts add their files too.
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/thumbkp.rc APPEND PROPERTY
    OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/thumbkp.ico;${CMAKE_CURRENT_LIST_DIR}/moveimage.cur;${CMAKE_CURRENT_LIST_DIR}/resource.h")
endif()
