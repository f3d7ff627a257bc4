# The viewer and slide-show tests run in win_tests with the program's window
# code (see shell.cmake); their shared pieces are added here.
if(TARGET win_tests AND TARGET thumbkp)
  target_sources(win_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/viewer_support.cpp)
endif()
