# The distribution disks (Win32 build): the programs, the library and the
# data files of tools/distribution/files.txt, packed by thumbkp-cmp onto
# build/win/disks/disk1, disk2, ... of THUMBKP_DISK_BYTES each. The native
# build's packer is used when there is one (THUMBKP_NATIVE_BINARY_DIR), else
# ours runs under the emulator.
if(WIN32 AND TARGET ksetup AND TARGET thumbkp)
  set(THUMBKP_DISK_BYTES 1457664 CACHE STRING "Bytes per distribution disk")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(THUMBKP_NATIVE_CMP ${THUMBKP_NATIVE_BINARY_DIR}/bin/thumbkp-cmp)
  if(THUMBKP_NATIVE_BINARY_DIR AND EXISTS ${THUMBKP_NATIVE_CMP})
    set(THUMBKP_DISK_PACKER ${THUMBKP_NATIVE_CMP})
  else()
    set(THUMBKP_DISK_PACKER "${CMAKE_CROSSCOMPILING_EMULATOR}|$<TARGET_FILE:thumbkp-cmp>")
  endif()
  if(CMAKE_STRIP)
    set(THUMBKP_STRIP ${CMAKE_STRIP})
  else()
    find_program(THUMBKP_STRIP NAMES ${TOOLCHAIN_PREFIX}-strip REQUIRED)
  endif()
  # The command for making disks with another limit (the installer's tests).
  set(THUMBKP_MAKE_DISKS ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/distribution/make_disks.py
      --bin ${CMAKE_BINARY_DIR}/bin --files ${CMAKE_CURRENT_LIST_DIR}/distribution/files.txt
      --cmp "${THUMBKP_DISK_PACKER}" --strip ${THUMBKP_STRIP} --ksetup $<TARGET_FILE:ksetup> CACHE INTERNAL "")
  add_custom_target(distribution ALL
    COMMAND ${THUMBKP_MAKE_DISKS} --out ${CMAKE_BINARY_DIR}/disks --work ${CMAKE_BINARY_DIR}/distribution
            --disk-bytes ${THUMBKP_DISK_BYTES}
    DEPENDS thumbkp errbox16 thumbkp_dat thumbkp-cli ksetup thumbkp-cmp
    COMMENT "Building the distribution disks"
    VERBATIM)
endif()
