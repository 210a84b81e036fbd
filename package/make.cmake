# Makes the DOS package (called by the dos_package target).
# In: SRC (source tree), DOS_DIR (the built .COM files), ZIP, PKG (the
# unpacked copy), VERSION, DATE (YYYY-MM-DD), SOURCES (list), IMG (the
# floppy image), FLOPPY (whether to make it), MKFS_FAT and MCOPY.
set(stage ${DOS_DIR}/package.tmp)
file(REMOVE_RECURSE ${stage})
if(NOT FLOPPY)
  file(REMOVE ${IMG})   # no image of an older package
endif()

# DOS text: CR LF line ends; the sources are kept with LF.
function(dos_text from to)
  file(READ ${from} text)
  if(to MATCHES "[.](LSM|DIZ)$")
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${stage}/${to} "${text}")
endfunction()

dos_text(${SRC}/package/RASK.LSM APPINFO/RASK.LSM)
dos_text(${SRC}/package/FILE_ID.DIZ FILE_ID.DIZ)
dos_text(${SRC}/package/RASK.TXT DOC/RASK/RASK.TXT)
dos_text(${SRC}/package/ENVLIFT.TXT DOC/RASK/ENVLIFT.TXT)
dos_text(${SRC}/package/BOOTMUX.TXT DOC/RASK/BOOTMUX.TXT)
dos_text(${SRC}/package/README.TXT DOC/RASK/README.TXT)

foreach(com RASK.COM ENVLIFT.COM BOOTMUX.SYS)
  if(NOT EXISTS ${DOS_DIR}/${com})
    message(FATAL_ERROR "DOS package: ${DOS_DIR}/${com} has not been built")
  endif()
  file(COPY ${DOS_DIR}/${com} DESTINATION ${stage}/BIN)
endforeach()

# The sources keep their own names, not all of them 8.3, so they go into
# one archive, SOURCE/RASK/SOURCES.ZIP, as DOS packages keep long names.
set(sources)
foreach(entry IN LISTS SOURCES)
  if(IS_DIRECTORY ${SRC}/${entry})
    file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/${entry}/*)
  else()
    set(files ${entry})
  endif()
  list(APPEND sources ${files})
endforeach()
list(SORT sources)
list(JOIN sources "\n" list)
file(WRITE ${DOS_DIR}/sources.list "${list}\n")
file(MAKE_DIRECTORY ${stage}/SOURCE/RASK)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${stage}/SOURCE/RASK/SOURCES.ZIP --format=zip
          "--mtime=${DATE} 12:00:00 UTC" --files-from=${DOS_DIR}/sources.list
  WORKING_DIRECTORY ${SRC} RESULT_VARIABLE failed)
file(REMOVE ${DOS_DIR}/sources.list)
if(failed)
  message(FATAL_ERROR "DOS package: SOURCE/RASK/SOURCES.ZIP could not be written")
endif()

# The ZIP is made again only when a file in it has changed: its bytes also
# hold the staged files' access and change times.
file(GLOB_RECURSE members RELATIVE ${stage} ${stage}/*)
list(SORT members)
set(manifest "")
foreach(m IN LISTS members)
  file(SHA256 ${stage}/${m} sum)
  string(APPEND manifest "${sum} ${m}\n")
endforeach()
set(old "")
if(EXISTS ${ZIP}.sha256 AND EXISTS ${ZIP} AND EXISTS ${PKG}/BIN)
  file(READ ${ZIP}.sha256 old)
endif()
# The floppy image: BIN/ and DOC/RASK/ as in the ZIP, with the ZIP's dates.
function(floppy_image)
  set(files ${DOS_DIR}/image.tmp)
  file(REMOVE_RECURSE ${files})
  file(REMOVE ${IMG} ${IMG}.part)
  file(MAKE_DIRECTORY ${files})
  set(mtools ${CMAKE_COMMAND} -E env MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} BIN DOC WORKING_DIRECTORY ${files}
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${MKFS_FAT} -C -n RASK -i 52415348 ${IMG}.part 1440
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${mtools} ${MCOPY} -s -m -i ${IMG}.part BIN DOC ::/
                  WORKING_DIRECTORY ${files} COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${IMG}.part ${IMG})
  file(REMOVE_RECURSE ${files})
  message("RASK.IMG: a 1.44 MB floppy image of BIN and DOC")
endfunction()

if(old STREQUAL manifest)
  file(REMOVE_RECURSE ${stage})
  if(FLOPPY AND NOT EXISTS ${IMG})
    floppy_image()
  endif()
  return()
endif()

list(JOIN members "\n" list)
file(WRITE ${DOS_DIR}/package.list "${list}\n")
file(REMOVE ${ZIP} ${ZIP}.sha256)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip "--mtime=${DATE} 12:00:00 UTC"
          --files-from=${DOS_DIR}/package.list
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${stage})
file(REMOVE ${DOS_DIR}/package.list)
if(failed)
  file(REMOVE ${ZIP})
  message(FATAL_ERROR "DOS package: the ZIP could not be written")
endif()

file(REMOVE_RECURSE ${PKG})
file(MAKE_DIRECTORY ${PKG})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} --touch
                WORKING_DIRECTORY ${PKG} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "DOS package: ${ZIP} could not be unpacked")
endif()
if(FLOPPY)
  floppy_image()
endif()
file(WRITE ${ZIP}.sha256 "${manifest}")
file(SIZE ${ZIP} bytes)
message("RASK.ZIP: ${bytes} bytes")
