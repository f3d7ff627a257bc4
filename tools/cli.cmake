# thumbkp-cli: Thumbkeep's formats and albums from a shell, over the portable
# core; a console program in both builds. Every .cpp of tools/cli/ belongs to
# it; a command's file registers the command itself (tools/cli/commands.h).
file(GLOB THUMBKP_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cli/*.cpp)
add_executable(thumbkp-cli ${THUMBKP_CLI_SOURCES})
target_link_libraries(thumbkp-cli PRIVATE thumbkp_core)
target_include_directories(thumbkp-cli PRIVATE ${CMAKE_SOURCE_DIR})
if(WIN32)
  target_link_libraries(thumbkp-cli PRIVATE user32 gdi32)

  # The console program under Wine: read the fixtures and write each subtype.
  set(THUMBKP_CLI_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures/bmp)
  set(THUMBKP_CLI_OUT ${CMAKE_BINARY_DIR}/cli-smoke)
  file(MAKE_DIRECTORY ${THUMBKP_CLI_OUT})
  add_test(NAME cli_info_win
    COMMAND thumbkp-cli info ${THUMBKP_CLI_FIXTURES}/win8-odd.bmp ${THUMBKP_CLI_FIXTURES}/os2-4.dib
            ${THUMBKP_CLI_FIXTURES}/rle8.rle)
  set_tests_properties(cli_info_win PROPERTIES PASS_REGULAR_EXPRESSION
    "win8-odd.bmp: 61x37x8 Windows bitmap.*os2-4.dib: 61x37x4 Windows DIB.*rle8.rle: 61x37x8 Windows bitmap")
  foreach(subformat 0 1 2)
    add_test(NAME cli_convert_win_${subformat}
      COMMAND thumbkp-cli convert ${THUMBKP_CLI_FIXTURES}/win8-odd.bmp ${THUMBKP_CLI_OUT}/sub${subformat}.bmp
              --subformat ${subformat} --yes)
    add_test(NAME cli_convert_win_${subformat}_info
      COMMAND thumbkp-cli info ${THUMBKP_CLI_OUT}/sub${subformat}.bmp)
    set_tests_properties(cli_convert_win_${subformat}_info PROPERTIES
      DEPENDS cli_convert_win_${subformat} PASS_REGULAR_EXPRESSION "sub${subformat}.bmp: 61x37x8 Windows bitmap")
  endforeach()
  # Raster and clipboard files written and read back; a clipboard file's device
  # bitmap through the display driver.
  foreach(extension ras clp)
    add_test(NAME cli_convert_win_${extension}
      COMMAND thumbkp-cli convert ${THUMBKP_CLI_FIXTURES}/win8-odd.bmp ${THUMBKP_CLI_OUT}/picture.${extension} --yes)
    add_test(NAME cli_convert_win_${extension}_info COMMAND thumbkp-cli info ${THUMBKP_CLI_OUT}/picture.${extension})
    set_tests_properties(cli_convert_win_${extension}_info PROPERTIES
      DEPENDS cli_convert_win_${extension} PASS_REGULAR_EXPRESSION "picture.${extension}: 61x37x8 (Sun raster|Windows clipboard)")
  endforeach()
  add_test(NAME cli_info_win_device_bitmap COMMAND thumbkp-cli info ${CMAKE_SOURCE_DIR}/tests/fixtures/clp/bitmap-palette.clp)
  set_tests_properties(cli_info_win_device_bitmap PROPERTIES
    PASS_REGULAR_EXPRESSION "bitmap-palette.clp: 13x7x1 Windows clipboard")
  add_test(NAME cli_missing_win COMMAND thumbkp-cli info ${THUMBKP_CLI_OUT}/missing.bmp)
  set_tests_properties(cli_missing_win PROPERTIES WILL_FAIL TRUE)
endif()
