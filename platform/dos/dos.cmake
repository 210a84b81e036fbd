# Native DOS .COM programs from the same sources, built with Open Watcom v2
# for the 8086: wpp compiles (small model, no C library), wasm assembles the
# start-up, wlink writes the .COM and its map. The toolchain is found through
# WATCOM (cache or environment variable).
# The environment's WATCOM, when set, is taken and kept in the cache, so that
# a later configure from a shell without it still finds the toolchain.
if(NOT "$ENV{WATCOM}" STREQUAL "")
  set(WATCOM "$ENV{WATCOM}" CACHE PATH "Open Watcom v2 installation for the DOS programs" FORCE)
endif()
set(WATCOM "" CACHE PATH "Open Watcom v2 installation for the DOS programs")
set(DOS_WATCOM "${WATCOM}")
if(DOS_WATCOM)
  foreach(tool wpp wasm wlink)
    string(TOUPPER ${tool} var)
    find_program(DOS_${var} ${tool} PATHS ${DOS_WATCOM}/binl64 NO_DEFAULT_PATH NO_CACHE)
  endforeach()
endif()
if(NOT DOS_WPP OR NOT DOS_WASM OR NOT DOS_WLINK OR NOT EXISTS ${DOS_WATCOM}/h/stdint.h)
  message(STATUS "DOS programs: not built (set WATCOM to an Open Watcom v2 installation to build them)")
  set(DOS_BUILD OFF)
  return()
endif()
set(DOS_BUILD ON)
message(STATUS "DOS programs: built with Open Watcom v2 from ${DOS_WATCOM}")

set(DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_OBJ ${CMAKE_BINARY_DIR}/dos-obj)
set(DOS_SRC ${PROJECT_SOURCE_DIR}/platform/dos)
# The tools look for their headers and files through these.
set(DOS_ENV ${CMAKE_COMMAND} -E env WATCOM=${DOS_WATCOM} INCLUDE=${DOS_WATCOM}/h)
# 8086 code, small model, optimised for size, no stack checks, no default
# library, data packed to bytes (no padding between the pieces of data);
# every function in a segment of its own, so that the linker drops those a
# program does not use. inline.h, included ahead of each source, says how
# the programs call the platform.
set(DOS_CXXFLAGS -0 -ms -os -s -ei -zp1 -zl -zls -za0x -zm -zq -bt=dos -wx -i=${DOS_WATCOM}/h
    -fi=${DOS_SRC}/inline.h)
# RASK comes out smaller with repeated optimisation (-oh), ENVLIFT larger.
set(DOS_CXXFLAGS_RASK -oh)
file(GLOB DOS_HEADERS ${PROJECT_SOURCE_DIR}/platform/*.h ${DOS_SRC}/*.h
     ${PROJECT_SOURCE_DIR}/rask/*.h ${PROJECT_SOURCE_DIR}/envlift/*.h ${PROJECT_SOURCE_DIR}/bootmux/*.h)

# dos_objects(NAME VAR sources...): compiles the sources for NAME (with its
# flags DOS_CXXFLAGS_NAME) and sets VAR to the objects, joined for wlink.
# Each program compiles its own objects, so that no two targets share a rule.
function(dos_objects name var)
  set(objs)
  foreach(src ${ARGN})
    string(MAKE_C_IDENTIFIER ${src} id)
    set(obj ${DOS_OBJ}/${name}/${id}.obj)
    if(src MATCHES "[.]asm$")
      set(cmd ${DOS_WASM} -0 -q -fo=${obj} ${PROJECT_SOURCE_DIR}/${src})
      set(headers)
    else()
      set(cmd ${DOS_WPP} ${DOS_CXXFLAGS} ${DOS_CXXFLAGS_${name}} -fo=${obj} ${PROJECT_SOURCE_DIR}/${src})
      set(headers ${DOS_HEADERS})   # any header may count: the few sources build in seconds
    endif()
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_OBJ}/${name}
      COMMAND ${DOS_ENV} ${cmd}
      DEPENDS ${PROJECT_SOURCE_DIR}/${src} ${headers} ${DOS_SRC}/dos.cmake
      COMMENT "Compiling ${src} for ${name}" VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  list(JOIN objs "," files)
  set(${var} ${files} PARENT_SCOPE)
  set(${var}_DEPENDS ${objs} PARENT_SCOPE)
endfunction()

# dos_program(NAME sources...): build/dos/NAME.COM and build/dos/NAME.map.
# The start-up comes first, at offset 100h; our own long division comes
# before the library, which then gives only what is still missing.
function(dos_program name)
  dos_objects(${name} files platform/dos/start.asm ${ARGN} platform/dos/longdiv.asm)
  set(com ${DOS_DIR}/${name}.COM)
  add_custom_command(OUTPUT ${com} BYPRODUCTS ${DOS_DIR}/${name}.map
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_DIR}
    COMMAND ${DOS_ENV} ${DOS_WLINK} option quiet format dos com option eliminate option statics
            option map=${DOS_DIR}/${name}.map name ${com} file ${files}
            library ${DOS_WATCOM}/lib286/dos/clibs.lib
    COMMAND ${CMAKE_COMMAND} -DCOM=${com} -P ${DOS_SRC}/size.cmake
    DEPENDS ${files_DEPENDS} COMMENT "Linking ${name}.COM" VERBATIM)
  add_custom_target(dos_${name} ALL DEPENDS ${com})
endfunction()

set(DOS_PLATFORM platform/dos/files.cpp platform/dos/console.cpp platform/dos/memory.cpp)
dos_program(RASK ${RASK_SOURCES} ${DOS_PLATFORM} platform/dos/args.cpp)
dos_program(ENVLIFT ${ENVLIFT_SOURCES} platform/dos/firstarg.cpp platform/dos/conline.cpp)

# The boot-time driver: build/dos/BOOTMUX.SYS and its map, a raw image from
# offset 0, where DOS reads the device header (drvstart.asm, linked first).
# The compiled code goes to the segment _INIT, behind the resident part;
# wlink's warnings that a driver has no stack segment and no start address
# are expected and kept quiet. Small functions go inline (-oe=20): the walk
# runs over every line of CONFIG.SYS at each boot.
set(DOS_CXXFLAGS_BOOTMUX -nt=_INIT -oe=20)
# The core's tables that need no clearing come last, behind bssmark.asm.
set(sources ${BOOTMUX_SOURCES})
list(REMOVE_ITEM sources bootmux/lists.cpp)
dos_objects(BOOTMUX files platform/dos/drvstart.asm ${sources} platform/dos/driver.cpp
            platform/dos/files.cpp platform/dos/longdiv.asm platform/dos/bssmark.asm bootmux/lists.cpp)
set(sys ${DOS_DIR}/BOOTMUX.SYS)
add_custom_command(OUTPUT ${sys} BYPRODUCTS ${DOS_DIR}/BOOTMUX.map
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_DIR}
  COMMAND ${DOS_ENV} ${DOS_WLINK} option quiet format raw bin option offset=0 option eliminate
          option statics disable 1014,1023 option map=${DOS_DIR}/BOOTMUX.map name ${sys} file ${files}
          library ${DOS_WATCOM}/lib286/dos/clibs.lib
  COMMAND ${CMAKE_COMMAND} -DCOM=${sys} -P ${DOS_SRC}/size.cmake
  DEPENDS ${files_DEPENDS} COMMENT "Linking BOOTMUX.SYS" VERBATIM)
add_custom_target(dos_BOOTMUX ALL DEPENDS ${sys})

# What others build on: the programs in ${DOS_DIR}.
add_custom_target(dos_programs)
add_dependencies(dos_programs dos_RASK dos_ENVLIFT dos_BOOTMUX)

# The stand-in command interpreter of the DOSBox tests.
if(BUILD_TESTING)
  dos_program(SHELL tests/dos/shell.cpp ${DOS_PLATFORM} platform/dos/args.cpp)
endif()
