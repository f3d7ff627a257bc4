# The replay of every harness's seed corpus and regressions, built in the
# normal native build and run by ctest (included from tests/native/).
file(GLOB THUMBKP_FUZZ_HARNESSES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/harnesses/*.cpp)
add_executable(fuzz_replay ${CMAKE_SOURCE_DIR}/fuzz/replay.cpp ${CMAKE_SOURCE_DIR}/fuzz/harness.cpp
               ${THUMBKP_FUZZ_HARNESSES})
target_link_libraries(fuzz_replay PRIVATE thumbkp_core)
add_test(NAME fuzz_replay COMMAND fuzz_replay ${CMAKE_SOURCE_DIR}/fuzz)
target_link_libraries(fuzz_replay PRIVATE ksetup_archive cmp_packer)
