# The printing tests print through real printers (wineps.drv with our PPDs,
# rendered by ghostscript); their shared pieces are added here.
if(TARGET win_tests AND TARGET thumbkp)
  target_sources(win_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/print_support.cpp)
  target_link_libraries(win_tests PRIVATE winspool)
endif()
