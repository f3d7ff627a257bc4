# The dialog templates of the ImageFile menu live in imagefiledialogs.rc,
# which thumbkp.rc includes.
if(WIN32)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/thumbkp.rc APPEND PROPERTY
    OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/imagefiledialogs.rc)
endif()
