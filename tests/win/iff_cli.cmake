# thumbkp-cli.exe under Wine on IFF pictures: the chunky fixture is named and
# read, written as an interleaved bitmap in both sub-formats, and each result
# read back.
set(THUMBKP_IFF_FIXTURE ${CMAKE_SOURCE_DIR}/tests/fixtures/iff/pbm-odd-packed.lbm)
set(THUMBKP_IFF_OUT ${CMAKE_BINARY_DIR}/cli-iff)
file(MAKE_DIRECTORY ${THUMBKP_IFF_OUT})
add_test(NAME cli_iff_info_win COMMAND thumbkp-cli info ${THUMBKP_IFF_FIXTURE})
set_tests_properties(cli_iff_info_win PROPERTIES PASS_REGULAR_EXPRESSION "pbm-odd-packed.lbm: 61x9x8 Deluxe Paint")
foreach(subformat 0 1)
  add_test(NAME cli_iff_convert_win_${subformat}
    COMMAND thumbkp-cli convert ${THUMBKP_IFF_FIXTURE} ${THUMBKP_IFF_OUT}/sub${subformat}.iff
            --subformat ${subformat} --yes)
  add_test(NAME cli_iff_convert_win_${subformat}_back
    COMMAND thumbkp-cli convert ${THUMBKP_IFF_OUT}/sub${subformat}.iff ${THUMBKP_IFF_OUT}/sub${subformat}.bmp
            --subformat 1 --yes)
  add_test(NAME cli_iff_convert_win_${subformat}_info
    COMMAND thumbkp-cli info ${THUMBKP_IFF_OUT}/sub${subformat}.iff ${THUMBKP_IFF_OUT}/sub${subformat}.bmp)
  set_tests_properties(cli_iff_convert_win_${subformat}_back PROPERTIES DEPENDS cli_iff_convert_win_${subformat})
  set_tests_properties(cli_iff_convert_win_${subformat}_info PROPERTIES
    DEPENDS cli_iff_convert_win_${subformat}_back
    PASS_REGULAR_EXPRESSION "sub${subformat}.iff: 61x9x8 Amiga IFF.*sub${subformat}.bmp: 61x9x8 Windows bitmap")
endforeach()
