# JPEG files read alike by the native thumbkp-cli and thumbkp-cli.exe under
# Wine, and added to an album under Wine (tests/crossbuild/jpeg_read.sh).
if(WIN32 AND TARGET thumbkp-cli AND THUMBKP_NATIVE_BINARY_DIR AND CMAKE_CROSSCOMPILING_EMULATOR
   AND EXISTS "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli")
  find_program(THUMBKP_BASH bash)
  if(THUMBKP_BASH)
    add_test(NAME crossbuild_jpeg_read
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/jpeg_read.sh
                     "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli" $<TARGET_FILE:thumbkp-cli>
                     ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-jpeg ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_jpeg_read PROPERTIES TIMEOUT 180)
  endif()
endif()
