# Metafiles that Inkscape and LibreOffice write, imported by thumbkp-cli.exe
# under Wine (tests/crossbuild/wmf_peers.sh); skipped without the peers.
if(WIN32 AND TARGET thumbkp-cli AND CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(THUMBKP_BASH bash)
  if(THUMBKP_BASH)
    add_test(NAME crossbuild_wmf_peers
             COMMAND ${THUMBKP_BASH} ${CMAKE_SOURCE_DIR}/tests/crossbuild/wmf_peers.sh
                     $<TARGET_FILE:thumbkp-cli> ${CMAKE_CURRENT_BINARY_DIR}/crossbuild-wmf-peers
                     ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(crossbuild_wmf_peers PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  endif()
endif()
