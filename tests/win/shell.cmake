# The in-process window tests of win_tests link the program's window library
# (everything of thumbkp.exe but its entry point, see the top level) and the
# resources themselves, so that the menu, accelerators and icon load from
# win_tests; thumbkp.exe is built first for the tests that start it.
if(TARGET thumbkp_gui)
  target_sources(win_tests PRIVATE ${THUMBKP_RC_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/shell_support.cpp)
  target_link_libraries(win_tests PRIVATE thumbkp_gui)
  add_dependencies(win_tests thumbkp)
endif()
