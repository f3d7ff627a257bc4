list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rleimage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cisrle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/img.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mac.cpp
  ${CMAKE_CURRENT_LIST_DIR}/msp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ras.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wpg.cpp)
# Captures a device bitmap through the display driver: window code (Win32 only).
if(WIN32)
  list(APPEND THUMBKP_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bitmaptoimage.cpp)
endif()
