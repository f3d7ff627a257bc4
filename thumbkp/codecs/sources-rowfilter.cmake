# The row filters of PNG image data.
list(APPEND THUMBKP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/rowfilter.cpp)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/rowfilter.cpp PROPERTIES COMPILE_OPTIONS -O3)
endif()
