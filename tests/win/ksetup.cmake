# The installer's Win32 tests: its checks in process (ksetup_win_tests), and
# the whole installation from disks made with a small limit, answered by a
# CBT hook in a DLL that Wine loads into the installer (ksetup_journey).
if(TARGET ksetup_windows)
  file(GLOB KSETUP_WIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ksetup/*_test.cpp)
  add_executable(ksetup_win_tests ${KSETUP_WIN_TEST_SOURCES})
  target_link_libraries(ksetup_win_tests PRIVATE ksetup_windows gtest gtest_main)
  add_test(NAME ksetup_win_tests COMMAND ksetup_win_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

if(TARGET ksetup_windows AND THUMBKP_MAKE_DISKS)
  set(KSETUP_JOURNEY_DIR ${CMAKE_BINARY_DIR}/ksetup-journey)
  # Disks of 700000 bytes: KSETUP.EXE and setup.inf leave disk 1 too little
  # room for the program, which starts disk 2; the command-line tool needs a
  # disk 3.
  add_custom_target(ksetup_journey_disks ALL
    COMMAND ${THUMBKP_MAKE_DISKS} --out ${KSETUP_JOURNEY_DIR}/disks --work ${KSETUP_JOURNEY_DIR}/work --disk-bytes 700000
    DEPENDS thumbkp errbox16 thumbkp_dat thumbkp-cli ksetup thumbkp-cmp
    COMMENT "Building the installer journey's disks"
    VERBATIM)
  add_library(ksetupanswers SHARED ${CMAKE_CURRENT_LIST_DIR}/ksetup/answerhook.cpp)
  set_target_properties(ksetupanswers PROPERTIES PREFIX "")
  target_link_libraries(ksetupanswers PRIVATE user32)
  add_executable(ksetup_journey ${CMAKE_CURRENT_LIST_DIR}/ksetup/journey.cpp)
  target_link_libraries(ksetup_journey PRIVATE gtest gtest_main user32 shell32)
  target_compile_definitions(ksetup_journey PRIVATE KSETUP_JOURNEY_DIR="${KSETUP_JOURNEY_DIR}")
  add_dependencies(ksetup_journey ksetupanswers ksetup_journey_disks)
  add_test(NAME ksetup_journey COMMAND ksetup_journey WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  # It drives another process's windows on the shared display.
  set_tests_properties(ksetup_journey PROPERTIES RESOURCE_LOCK display TIMEOUT 600)
endif()
