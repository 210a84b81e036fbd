# The DOS package, build/dos/RASK.ZIP, laid out as DOS package tools install
# it: FILE_ID.DIZ, APPINFO/RASK.LSM, BIN/ (the .COM programs), DOC/RASK/
# (DOS text) and SOURCE/RASK/SOURCES.ZIP (what rebuilds them, under their
# own names). The same files, unpacked from the ZIP,
# are left in build/dos/pkg/, so that the DOS tests run what is shipped.
# build/dos/RASK.IMG, a 1.44 MB floppy image, holds its BIN/ and DOC/RASK/
# for a PC without an unzip: made with mkfs.fat and mtools when they are there.
if(NOT DOS_BUILD)   # the DOS build has said so already
  return()
endif()

set(PACKAGE_VERSION 1.00)
set(PACKAGE_DATE 2026-12-20)
set(DOS_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/dos/RASK.ZIP)
set(DOS_PACKAGE_DIR ${CMAKE_BINARY_DIR}/dos/pkg)
set(DOS_PACKAGE_IMG ${CMAKE_BINARY_DIR}/dos/RASK.IMG)
find_program(DOS_MKFS_FAT mkfs.fat PATHS /usr/sbin /sbin)
find_program(DOS_MCOPY mcopy)
if(DOS_MKFS_FAT AND DOS_MCOPY)
  set(DOS_FLOPPY ON)
else()
  message(STATUS "DOS floppy image: not made (it needs mkfs.fat and mcopy, from dosfstools and mtools)")
  set(DOS_FLOPPY OFF)
endif()
# The files and folders of the source tree that go to SOURCES.ZIP: enough
# to configure with -DBUILD_TESTING=OFF and build the DOS programs.
set(PACKAGE_SOURCES CMakeLists.txt README.md bootmux envlift package platform rask tools)

# Runs at every build; the ZIP and pkg/ are rewritten only when a file in
# them has changed (the ZIP's bytes depend on nothing but its content).
add_custom_target(dos_package ALL
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR} -DDOS_DIR=${CMAKE_BINARY_DIR}/dos
          -DZIP=${DOS_PACKAGE_ZIP} -DPKG=${DOS_PACKAGE_DIR}
          -DIMG=${DOS_PACKAGE_IMG} -DFLOPPY=${DOS_FLOPPY} -DMKFS_FAT=${DOS_MKFS_FAT} -DMCOPY=${DOS_MCOPY}
          -DVERSION=${PACKAGE_VERSION} -DDATE=${PACKAGE_DATE} "-DSOURCES=${PACKAGE_SOURCES}"
          -P ${PROJECT_SOURCE_DIR}/package/make.cmake
  VERBATIM)
add_dependencies(dos_package dos_programs)
