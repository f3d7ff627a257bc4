# Albums and pictures made by one build open in the other: the native
# thumbkp-cli and thumbkp-cli.exe under Wine work on the same files
# (tests/crossbuild/). Only when the Win32 build is told where the native
# build is (THUMBKP_NATIVE_BINARY_DIR) and that build has its thumbkp-cli.
if(WIN32 AND TARGET thumbkp-cli AND THUMBKP_NATIVE_BINARY_DIR AND CMAKE_CROSSCOMPILING_EMULATOR
   AND EXISTS "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli")
  find_program(THUMBKP_BASH bash)
  if(THUMBKP_BASH)
    add_test(NAME crossbuild_album_roundtrip
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/album_roundtrip.sh
                     "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli" $<TARGET_FILE:thumbkp-cli>
                     ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-album ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_album_roundtrip PROPERTIES TIMEOUT 120)
    # Names beyond ASCII: albums keep Windows-1252 text in both builds.
    add_test(NAME crossbuild_names_roundtrip
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/names_roundtrip.sh
                     "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli" $<TARGET_FILE:thumbkp-cli>
                     ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-names ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_names_roundtrip PROPERTIES TIMEOUT 120)
    # GIF and CompuServe RLE files written, read and thumbnailed alike.
    add_test(NAME crossbuild_gif_cli
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/gif_cli.sh
                     "${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cli" $<TARGET_FILE:thumbkp-cli>
                     ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-gif ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_gif_cli PROPERTIES TIMEOUT 120)
  else()
    message(STATUS "bash not found: the cross-build album test is left out")
  endif()
endif()
