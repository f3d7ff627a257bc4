# PNG files in both builds: the native thumbkp-cli and thumbkp-cli.exe under
# Wine write, read and add to albums the same PNG files, and the Win32
# programs carry zlib inside (tests/crossbuild/png_roundtrip.sh). Only when the
# Win32 build is told where the native build is and that build has its
# thumbkp-cli.
if(WIN32 AND TARGET thumbkp-cli AND THUMBKP_NATIVE_BINARY_DIR AND CMAKE_CROSSCOMPILING_EMULATOR
   AND EXISTS "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli")
  find_program(THUMBKP_BASH bash)
  if(THUMBKP_BASH)
    add_test(NAME crossbuild_png_roundtrip
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/png_roundtrip.sh
                     "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli" $<TARGET_FILE:thumbkp-cli>
                     ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-png ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_png_roundtrip PROPERTIES TIMEOUT 300)
  endif()
endif()
