# demoalbum: paints a dozen pictures and builds an album of them with the
# album core, for a first look at the program (run.sh opens it). The native
# build makes bin/demo/demo.alb; its paths are kept in the drive-Z form, so
# thumbkp.exe under Wine opens the same album.
add_executable(demoalbum ${CMAKE_CURRENT_LIST_DIR}/demoalbum/demoalbum.cpp)
target_link_libraries(demoalbum PRIVATE thumbkp_core)
target_include_directories(demoalbum PRIVATE ${CMAKE_SOURCE_DIR})
if(WIN32)
  target_link_libraries(demoalbum PRIVATE user32 gdi32)
endif()
if(NOT CMAKE_CROSSCOMPILING)
  set(THUMBKP_DEMO_ALBUM ${CMAKE_BINARY_DIR}/bin/demo/demo.alb)
  add_custom_command(OUTPUT ${THUMBKP_DEMO_ALBUM}
    COMMAND demoalbum ${CMAKE_BINARY_DIR}/bin/demo
    DEPENDS demoalbum
    COMMENT "Building the demo album")
  add_custom_target(demo_album ALL DEPENDS ${THUMBKP_DEMO_ALBUM})
endif()
