# dragspy.dll, a stand-in shell library for the file-dropping tests: it
# passes every call on to the real one and counts the calls, so that a test
# can tell that each drop is finished exactly once and when dropping is
# turned on and off.
if(TARGET win_tests AND TARGET thumbkp)
  add_library(dragspy SHARED ${CMAKE_CURRENT_LIST_DIR}/dragspy.cpp ${CMAKE_CURRENT_LIST_DIR}/dragspy.def)
  set_target_properties(dragspy PROPERTIES PREFIX "")
  target_link_libraries(dragspy PRIVATE shell32)
  add_dependencies(win_tests dragspy)
endif()
