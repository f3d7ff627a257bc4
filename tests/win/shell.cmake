# The shell's window code in a library for the in-process tests of win_tests
# (everything of thumbkp.exe but its entry point), the resources linked into
# win_tests itself so that the menu, accelerators and icon load from it, and
# thumbkp.exe built first for the test that starts it.
if(TARGET thumbkp)
  set(SHELL_TEST_GUI_SOURCES ${THUMBKP_GUI_SOURCES})
  list(FILTER SHELL_TEST_GUI_SOURCES EXCLUDE REGEX "/winmain\\.cpp$")
  add_library(thumbkp_gui STATIC ${SHELL_TEST_GUI_SOURCES})
  target_link_libraries(thumbkp_gui PUBLIC thumbkp_core errbox16 comdlg32 gdi32 user32 shell32 winspool advapi32)
  target_sources(win_tests PRIVATE ${THUMBKP_RC_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/shell_support.cpp)
  target_link_libraries(win_tests PRIVATE thumbkp_gui)
  add_dependencies(win_tests thumbkp)
  target_link_libraries(thumbkp PRIVATE advapi32)
endif()
