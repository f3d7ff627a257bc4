# Dr. Halo and PC Paint pictures read and written alike by the native
# thumbkp-cli and thumbkp-cli.exe under Wine (tests/crossbuild/), when the
# Win32 build is told where the native build is.
if(WIN32 AND TARGET thumbkp-cli AND THUMBKP_NATIVE_BINARY_DIR AND CMAKE_CROSSCOMPILING_EMULATOR
   AND EXISTS "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli")
  find_program(THUMBKP_BASH bash)
  if(THUMBKP_BASH)
    add_test(NAME crossbuild_cutpic_roundtrip
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/cutpic_roundtrip.sh
                     "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli" $<TARGET_FILE:thumbkp-cli>
                     ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-cutpic ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_cutpic_roundtrip PROPERTIES TIMEOUT 120)
  endif()
endif()
