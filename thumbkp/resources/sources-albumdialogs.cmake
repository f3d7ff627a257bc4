# The dialog templates of the album commands live in albumdialogs.rc, which
# thumbkp.rc includes: the linker keeps only one compiled resource script.
if(WIN32)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/thumbkp.rc APPEND PROPERTY
    OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/albumdialogs.rc)
endif()
