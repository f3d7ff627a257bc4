# The dialog templates of the metafile and Photo CD imports live in
# importdialogs.rc, which thumbkp.rc includes.
if(WIN32)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/thumbkp.rc APPEND PROPERTY
    OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/importdialogs.rc)
endif()
