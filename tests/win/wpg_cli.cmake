# thumbkp-cli.exe under Wine with WPG files: a script-made file's info, and a
# bitmap converted to both sub-formats and read back.
if(TARGET thumbkp-cli)
  set(THUMBKP_WPG_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures/wpg)
  set(THUMBKP_WPG_OUT ${CMAKE_BINARY_DIR}/cli-wpg)
  file(MAKE_DIRECTORY ${THUMBKP_WPG_OUT})
  add_test(NAME cli_wpg_info_win
    COMMAND thumbkp-cli info ${THUMBKP_WPG_FIXTURES}/map0-8-type20.wpg ${THUMBKP_WPG_FIXTURES}/own-2-bit.wpg)
  set_tests_properties(cli_wpg_info_win PROPERTIES PASS_REGULAR_EXPRESSION
    "map0-8-type20.wpg: 61x23x8 WordPerfect graphics.*own-2-bit.wpg: 29x13x4 WordPerfect graphics")
  add_test(NAME cli_wpg_vector_only_win COMMAND thumbkp-cli info ${THUMBKP_WPG_FIXTURES}/vector-only.wpg)
  set_tests_properties(cli_wpg_vector_only_win PROPERTIES PASS_REGULAR_EXPRESSION
    "error 541: This file does not contain a bitmap")
  foreach(subformat 0 1)
    add_test(NAME cli_wpg_convert_win_${subformat}
      COMMAND thumbkp-cli convert ${CMAKE_SOURCE_DIR}/tests/fixtures/bmp/win8-odd.bmp
              ${THUMBKP_WPG_OUT}/sub${subformat}.wpg --subformat ${subformat} --yes)
    add_test(NAME cli_wpg_convert_win_${subformat}_back
      COMMAND thumbkp-cli convert ${THUMBKP_WPG_OUT}/sub${subformat}.wpg ${THUMBKP_WPG_OUT}/back${subformat}.bmp
              --subformat 1 --yes)
    set_tests_properties(cli_wpg_convert_win_${subformat}_back PROPERTIES DEPENDS cli_wpg_convert_win_${subformat})
    add_test(NAME cli_wpg_convert_win_${subformat}_info
      COMMAND thumbkp-cli info ${THUMBKP_WPG_OUT}/sub${subformat}.wpg ${THUMBKP_WPG_OUT}/back${subformat}.bmp)
    set_tests_properties(cli_wpg_convert_win_${subformat}_info PROPERTIES
      DEPENDS cli_wpg_convert_win_${subformat}_back
      PASS_REGULAR_EXPRESSION "sub${subformat}.wpg: 61x37x8 WordPerfect graphics.*back${subformat}.bmp: 61x37x8 Windows bitmap")
  endforeach()
endif()
