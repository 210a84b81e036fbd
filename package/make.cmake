# Makes the DOS package (called by the dos_package target).
# In: SRC (source tree), DOS_DIR (the built .COM files), ZIP, PKG (the
# unpacked copy), VERSION, DATE (YYYY-MM-DD), SOURCES (list).
set(stage ${DOS_DIR}/package.tmp)
file(REMOVE_RECURSE ${stage})

# DOS text: CR LF line ends; the sources are kept with LF.
function(dos_text from to)
  file(READ ${from} text)
  if(to MATCHES "[.]LSM$")
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${stage}/${to} "${text}")
endfunction()

dos_text(${SRC}/package/RASK.LSM APPINFO/RASK.LSM)
dos_text(${SRC}/package/RASK.TXT DOC/RASK/RASK.TXT)
dos_text(${SRC}/package/ENVLIFT.TXT DOC/RASK/ENVLIFT.TXT)

foreach(com RASK.COM ENVLIFT.COM)
  if(NOT EXISTS ${DOS_DIR}/${com})
    message(FATAL_ERROR "DOS package: ${DOS_DIR}/${com} has not been built")
  endif()
  file(COPY ${DOS_DIR}/${com} DESTINATION ${stage}/BIN)
endforeach()

foreach(entry IN LISTS SOURCES)
  if(IS_DIRECTORY ${SRC}/${entry})
    file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/${entry}/*)
  else()
    set(files ${entry})
  endif()
  foreach(f IN LISTS files)
    get_filename_component(dir ${f} DIRECTORY)
    file(COPY ${SRC}/${f} DESTINATION ${stage}/SOURCE/RASK/${dir})
  endforeach()
endforeach()

# A fixed order and date, so that the same files give the same ZIP.
file(GLOB_RECURSE members RELATIVE ${stage} ${stage}/*)
list(SORT members)
list(JOIN members "\n" list)
file(WRITE ${DOS_DIR}/package.list "${list}\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP}.tmp --format=zip "--mtime=${DATE} 12:00:00 UTC"
          --files-from=${DOS_DIR}/package.list
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "DOS package: the ZIP could not be written")
endif()
file(REMOVE_RECURSE ${stage})
file(REMOVE ${DOS_DIR}/package.list)

set(old "")
if(EXISTS ${ZIP})
  file(SHA256 ${ZIP} old)
endif()
file(SHA256 ${ZIP}.tmp new)
if(old STREQUAL new AND EXISTS ${PKG}/BIN)
  file(REMOVE ${ZIP}.tmp)
  return()
endif()
file(RENAME ${ZIP}.tmp ${ZIP})
file(REMOVE_RECURSE ${PKG})
file(MAKE_DIRECTORY ${PKG})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} --touch
                WORKING_DIRECTORY ${PKG} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "DOS package: ${ZIP} could not be unpacked")
endif()
file(SIZE ${ZIP} bytes)
message("RASK.ZIP: ${bytes} bytes")
