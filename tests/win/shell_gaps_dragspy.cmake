# A stand-in shell library for the file-dropping tests: it passes every call
# on to the real one and counts the calls, so that a test can tell that each
# drop is finished exactly once and when dropping is turned on and off.
if(TARGET win_tests AND TARGET thumbkp)
  add_library(shell_gaps_dragspy SHARED
    ${CMAKE_CURRENT_LIST_DIR}/shell_gaps_dragspy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_gaps_dragspy.def)
  set_target_properties(shell_gaps_dragspy PROPERTIES PREFIX "" OUTPUT_NAME "dragspy")
  target_link_libraries(shell_gaps_dragspy PRIVATE shell32)
  add_dependencies(win_tests shell_gaps_dragspy)
endif()
