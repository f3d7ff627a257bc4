# The installer's archive code and our packer, for the ksetup_*_test.cpp files.
if(TARGET native_tests)
  target_link_libraries(native_tests PRIVATE ksetup_archive cmp_packer)
  add_dependencies(native_tests thumbkp-cmp)
endif()
