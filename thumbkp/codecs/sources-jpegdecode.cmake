list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegcolor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegdecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpeghuffman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegidct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpeginput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegmarkers.cpp)
# The decoder's inner loops (entropy decoding, the transform, colour) are
# worth the compiler's loop optimisations.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(
    ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegcolor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegdecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpeghuffman.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegidct.cpp
    PROPERTIES COMPILE_OPTIONS -O3)
endif()
