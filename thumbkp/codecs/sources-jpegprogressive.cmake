list(APPEND THUMBKP_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegprogressive.cpp)
# The scans' entropy decoding is an inner loop like the sequential one's.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/jpeg/jpegprogressive.cpp PROPERTIES COMPILE_OPTIONS -O3)
endif()
