# The native thumbkp-cli's album of tests/fixtures/quadrants/, made before
# win_tests runs: the window's scan of the same folder is compared with it
# (quadrants/native.alb in this build directory, named to the test by
# THUMBKP_QUADRANTS_NATIVE_ALBUM). Only when the Win32 build is told where the
# native build is and that build has its thumbkp-cli.
if(WIN32 AND TARGET win_tests AND THUMBKP_NATIVE_BINARY_DIR
   AND EXISTS "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli")
  find_program(THUMBKP_BASH bash)
  if(THUMBKP_BASH)
    set(quadrants_album ${CMAKE_BINARY_DIR}/quadrants/native.alb)
    set(quadrants_cli "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli")
    add_test(NAME quadrants_native_album
             COMMAND ${THUMBKP_BASH} -c
                     "rm -rf \"$1\" && mkdir -p \"$(dirname \"$1\")\" && \"$2\" album create \"$1\" --title Quadrants && \"$2\" album scan \"$1\" \"$3\""
                     quadrants ${quadrants_album} ${quadrants_cli} ${CMAKE_SOURCE_DIR}/tests/fixtures/quadrants)
    set_tests_properties(quadrants_native_album PROPERTIES FIXTURES_SETUP quadrants_native_album TIMEOUT 60)
    set_property(TEST win_tests APPEND PROPERTY FIXTURES_REQUIRED quadrants_native_album)
    set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/quadrants_add_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS
                 THUMBKP_QUADRANTS_NATIVE_ALBUM="${quadrants_album}")
  endif()
endif()
