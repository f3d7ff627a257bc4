# The installer's Win32 tests: its checks in process (ksetup_win_tests), and
# the whole installation from disks made with a small limit, answered by a
# CBT hook in a DLL that Wine loads into the installer (ksetup_journey).
if(TARGET ksetup_windows)
  file(GLOB KSETUP_WIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ksetup/*_test.cpp)
  add_executable(ksetup_win_tests ${KSETUP_WIN_TEST_SOURCES})
  target_link_libraries(ksetup_win_tests PRIVATE ksetup_windows gtest gtest_main)
  add_test(NAME ksetup_win_tests COMMAND ksetup_win_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()
