# thumbkp-cmp: packs files into the installer's compressed archives with our
# own -lh5- compressor, lists them and expands them through the installer's
# own code. A console program in both builds; the native one builds the
# distribution disks.
add_library(cmp_packer STATIC ${CMAKE_CURRENT_LIST_DIR}/cmp/lh5pack.cpp)
target_include_directories(cmp_packer PUBLIC ${CMAKE_SOURCE_DIR})
if(THUMBKP_FUZZ)
  target_compile_options(cmp_packer PRIVATE -fsanitize=fuzzer-no-link)
endif()
add_executable(thumbkp-cmp ${CMAKE_CURRENT_LIST_DIR}/cmp/main.cpp)
target_link_libraries(thumbkp-cmp PRIVATE cmp_packer ksetup_archive)

if(WIN32)
  # The console program under Wine: a bitmap fixture packed, listed and
  # expanded again, byte for byte.
  set(THUMBKP_CMP_SMOKE ${CMAKE_BINARY_DIR}/cmp-smoke)
  file(MAKE_DIRECTORY ${THUMBKP_CMP_SMOKE}/out)
  add_test(NAME cmp_pack_win
    COMMAND thumbkp-cmp pack ${THUMBKP_CMP_SMOKE}/SMOKE1.CMP ${CMAKE_SOURCE_DIR}/tests/fixtures/bmp/win8-odd.bmp)
  add_test(NAME cmp_list_win COMMAND thumbkp-cmp list ${THUMBKP_CMP_SMOKE}/SMOKE1.CMP)
  set_tests_properties(cmp_list_win PROPERTIES DEPENDS cmp_pack_win PASS_REGULAR_EXPRESSION "WIN8-ODD.BMP")
  add_test(NAME cmp_expand_win COMMAND thumbkp-cmp expand ${THUMBKP_CMP_SMOKE}/SMOKE1.CMP ${THUMBKP_CMP_SMOKE}/out)
  set_tests_properties(cmp_expand_win PROPERTIES DEPENDS cmp_pack_win)
  add_test(NAME cmp_expand_win_compare
    COMMAND ${CMAKE_COMMAND} -E compare_files ${CMAKE_SOURCE_DIR}/tests/fixtures/bmp/win8-odd.bmp
            ${THUMBKP_CMP_SMOKE}/out/WIN8-ODD.BMP)
  set_tests_properties(cmp_expand_win_compare PROPERTIES DEPENDS cmp_expand_win)
endif()
