# MacPaint, Microsoft Paint and GEM paint files written and read alike by the
# native thumbkp-cli and thumbkp-cli.exe under Wine (tests/crossbuild/).
if(WIN32 AND TARGET thumbkp-cli AND THUMBKP_NATIVE_BINARY_DIR AND CMAKE_CROSSCOMPILING_EMULATOR
   AND EXISTS "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli")
  find_program(THUMBKP_BASH bash)
  if(THUMBKP_BASH)
    add_test(NAME crossbuild_paint_formats
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/paint_formats.sh
                     "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli" $<TARGET_FILE:thumbkp-cli>
                     ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-paint ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_paint_formats PROPERTIES TIMEOUT 120)
  endif()
endif()
