# The colour lookup file thumbkp.dat, written by our own generator beside the
# programs (bin/). Targets that read it depend on `thumbkp_dat`.
#
# A cross build runs the generator through the emulator, or copies the file
# that the native build made when THUMBKP_HOST_DATA_FILE names it (the table
# is the same on every platform).
add_executable(makedat ${CMAKE_CURRENT_LIST_DIR}/makedat/makedat.cpp
                       ${CMAKE_SOURCE_DIR}/thumbkp/imaging/palettes.cpp)
target_include_directories(makedat PRIVATE ${CMAKE_SOURCE_DIR})

set(THUMBKP_HOST_DATA_FILE "" CACHE FILEPATH
    "thumbkp.dat made by a native build; a cross build copies it instead of running makedat")
set(THUMBKP_DATA_FILE ${CMAKE_BINARY_DIR}/bin/thumbkp.dat)
if(CMAKE_CROSSCOMPILING AND THUMBKP_HOST_DATA_FILE AND EXISTS "${THUMBKP_HOST_DATA_FILE}")
  add_custom_command(OUTPUT ${THUMBKP_DATA_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
    COMMAND ${CMAKE_COMMAND} -E copy ${THUMBKP_HOST_DATA_FILE} ${THUMBKP_DATA_FILE}
    DEPENDS ${THUMBKP_HOST_DATA_FILE}
    COMMENT "Copying the colour lookup file thumbkp.dat")
else()
  add_custom_command(OUTPUT ${THUMBKP_DATA_FILE}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:makedat> thumbkp.dat
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DEPENDS makedat
    COMMENT "Writing the colour lookup file thumbkp.dat")
endif()
add_custom_target(thumbkp_dat ALL DEPENDS ${THUMBKP_DATA_FILE})

if(WIN32)
  # The program finds the file beside itself: 16-colour error diffusion of a
  # bitmap through thumbkp-cli under Wine, and the result read back.
  set(THUMBKP_DAT_SMOKE ${CMAKE_BINARY_DIR}/dat-smoke)
  file(MAKE_DIRECTORY ${THUMBKP_DAT_SMOKE})
  add_test(NAME thumbkp_dat_dither16_win
    COMMAND thumbkp-cli convert ${CMAKE_SOURCE_DIR}/tests/fixtures/bmp/win8-odd.bmp
            ${THUMBKP_DAT_SMOKE}/dither16.bmp --subformat 1 --dither 4 --yes)
  add_test(NAME thumbkp_dat_dither16_win_info COMMAND thumbkp-cli info ${THUMBKP_DAT_SMOKE}/dither16.bmp)
  set_tests_properties(thumbkp_dat_dither16_win_info PROPERTIES
    DEPENDS thumbkp_dat_dither16_win PASS_REGULAR_EXPRESSION "dither16.bmp: 61x37x4 Windows bitmap")
endif()
