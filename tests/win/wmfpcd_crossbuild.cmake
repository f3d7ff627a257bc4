# Metafiles and Photo CD files through both command-line tools
# (tests/crossbuild/wmfpcd_cli.sh): only with the native build beside.
if(WIN32 AND TARGET thumbkp-cli AND THUMBKP_NATIVE_BINARY_DIR AND CMAKE_CROSSCOMPILING_EMULATOR
   AND EXISTS "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli")
  find_program(THUMBKP_BASH bash)
  if(THUMBKP_BASH)
    add_test(NAME crossbuild_wmfpcd_cli
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/wmfpcd_cli.sh
                     "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli" $<TARGET_FILE:thumbkp-cli>
                     ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-wmfpcd ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_wmfpcd_cli PROPERTIES TIMEOUT 300)
  endif()
endif()
