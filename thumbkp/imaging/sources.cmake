# Image processing: resizing, colour-depth reduction and increase, greyscale,
# quantisation, black and white; the save types and their writers.
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/blackandwhite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dithertables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/greyscale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagepalette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/increasedepth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookupfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palettes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prepareimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quantize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reducedepth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/savebusy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saveimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/savetypes.cpp)
