# Image processing: resizing, colour-depth reduction and increase, greyscale,
# quantisation, black and white.
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/blackandwhite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dithertables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/greyscale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagepalette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/increasedepth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookupfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palettes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quantize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reducedepth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resize.cpp)
