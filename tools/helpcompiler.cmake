# helpcompiler: writes the WinHelp file thumbkp.hlp from the user's guide in
# help/ beside the programs (bin/), for F1 and Help, Index.
#
# The compiler is a native tool. A cross build runs the native build's
# compiler when THUMBKP_NATIVE_BINARY_DIR holds one, else its own through the
# emulator; both write the same bytes.
add_library(helpcompiler_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/helpcompiler/helpsource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpcompiler/hlpformat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpcompiler/hlpwriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpcompiler/hlpreader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpcompiler/hlptree.cpp)
target_include_directories(helpcompiler_core PUBLIC ${CMAKE_SOURCE_DIR})
add_executable(helpcompiler ${CMAKE_CURRENT_LIST_DIR}/helpcompiler/main.cpp)
target_link_libraries(helpcompiler PRIVATE helpcompiler_core)

set(THUMBKP_HELP_SOURCE ${CMAKE_SOURCE_DIR}/help/thumbkp.txt)
set(THUMBKP_HELP_FILE ${CMAKE_BINARY_DIR}/bin/thumbkp.hlp)
set(THUMBKP_HOST_HELPCOMPILER "${THUMBKP_NATIVE_BINARY_DIR}/bin/helpcompiler")
if(CMAKE_CROSSCOMPILING AND THUMBKP_NATIVE_BINARY_DIR AND EXISTS "${THUMBKP_HOST_HELPCOMPILER}")
  set(THUMBKP_HELP_COMMAND ${THUMBKP_HOST_HELPCOMPILER})
  set(THUMBKP_HELP_DEPENDS ${THUMBKP_HOST_HELPCOMPILER})
else()
  set(THUMBKP_HELP_COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:helpcompiler>)
  set(THUMBKP_HELP_DEPENDS helpcompiler)
endif()
add_custom_command(OUTPUT ${THUMBKP_HELP_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
  COMMAND ${THUMBKP_HELP_COMMAND} ${THUMBKP_HELP_SOURCE} ${THUMBKP_HELP_FILE}
  DEPENDS ${THUMBKP_HELP_DEPENDS} ${THUMBKP_HELP_SOURCE}
  COMMENT "Writing the help file thumbkp.hlp")
add_custom_target(thumbkp_hlp ALL DEPENDS ${THUMBKP_HELP_FILE})
