# TIFF files in both builds: the native thumbkp-cli and thumbkp-cli.exe under
# Wine write the same .tif bytes, read them to the same information, bitmaps
# and thumbnails, and add them to albums with the thumbnails of the same
# pictures as bitmaps (tests/crossbuild/tiff_cli.sh). Only when the Win32 build
# is told where the native build is and that build has its thumbkp-cli.
if(WIN32 AND TARGET thumbkp-cli AND THUMBKP_NATIVE_BINARY_DIR AND CMAKE_CROSSCOMPILING_EMULATOR
   AND EXISTS "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli")
  find_program(THUMBKP_BASH bash)
  if(THUMBKP_BASH)
    add_test(NAME crossbuild_tiff_cli
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/tiff_cli.sh
                     "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli" $<TARGET_FILE:thumbkp-cli>
                     ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-tiff ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_tiff_cli PROPERTIES TIMEOUT 300)
  endif()
endif()
