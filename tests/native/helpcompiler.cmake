# The help compiler's tests read its files back with its reader.
if(TARGET native_tests AND TARGET helpcompiler_core)
  target_link_libraries(native_tests PRIVATE helpcompiler_core)
  add_dependencies(native_tests thumbkp_hlp)
endif()
