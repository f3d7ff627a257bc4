# The fuzz harnesses' seed corpus and regressions, replayed without libFuzzer.
include(${CMAKE_SOURCE_DIR}/fuzz/replay.cmake)
