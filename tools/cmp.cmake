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
