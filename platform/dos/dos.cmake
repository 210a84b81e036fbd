# Native DOS .COM programs from the same sources: g++ emits real-mode code
# with -m16, ld places it at 100h and objcopy writes the flat binary.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-m16 -ffreestanding -nostdlib")
check_cxx_source_compiles("int x; extern \"C\" void _start() {}" DOS_M16_WORKS)
unset(CMAKE_REQUIRED_FLAGS)
find_program(DOS_OBJCOPY objcopy)

if(NOT DOS_M16_WORKS OR NOT DOS_OBJCOPY)
  message(STATUS "DOS programs: not built (the compiler cannot emit -m16 code, or objcopy is missing)")
  set(DOS_BUILD OFF)
  return()
endif()
set(DOS_BUILD ON)

# Link-time optimisation lets the small platform calls inline into the
# programs; register arguments and a 4-byte stack alignment keep calls short.
set(DOS_FLAGS -m16 -march=i386 -Oz -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
    -fno-threadsafe-statics -fno-tree-loop-distribute-patterns
    -mregparm=3 -mpreferred-stack-boundary=2 -flto -nostdlib)
set(DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_PLATFORM platform/dos/start.cpp platform/dos/files.cpp platform/dos/console.cpp
    platform/dos/memory.cpp platform/dos/libc.cpp)

# dos_program(NAME.COM sources...): an object library and a linked .COM.
function(dos_program com)
  string(REPLACE "." "_" lib "dos_${com}")
  add_library(${lib} OBJECT ${ARGN})
  # The DOS flags replace the directory's compile options; they come after
  # the build type's flags, so their -Oz is the one that counts.
  set_target_properties(${lib} PROPERTIES COMPILE_OPTIONS "${DOS_FLAGS};-Wall;-Wextra")
  set(elf ${DOS_DIR}/${com}.elf)
  add_custom_command(OUTPUT ${DOS_DIR}/${com}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_DIR}
    COMMAND ${CMAKE_CXX_COMPILER} ${DOS_FLAGS} -static -Wl,-m,elf_i386
            -Wl,-T,${PROJECT_SOURCE_DIR}/platform/dos/com.ld -Wl,--gc-sections
            -Wl,--build-id=none -Wl,--no-warn-rwx-segments -o ${elf} $<TARGET_OBJECTS:${lib}>
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${DOS_DIR}/${com}
    COMMAND ${CMAKE_COMMAND} -DCOM=${DOS_DIR}/${com} -P ${PROJECT_SOURCE_DIR}/platform/dos/size.cmake
    DEPENDS ${lib} $<TARGET_OBJECTS:${lib}> ${PROJECT_SOURCE_DIR}/platform/dos/com.ld
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${lib}_com ALL DEPENDS ${DOS_DIR}/${com})
endfunction()

dos_program(RASK.COM ${RASK_SOURCES} ${DOS_PLATFORM} platform/dos/args.cpp)
dos_program(ENVLIFT.COM ${ENVLIFT_SOURCES} ${DOS_PLATFORM} platform/dos/noargs.cpp)
# What others build on: both programs in ${DOS_DIR}.
add_custom_target(dos_programs DEPENDS dos_RASK_COM_com dos_ENVLIFT_COM_com)

# The stand-in command interpreter of the DOS tests.
if(BUILD_TESTING)
  dos_program(SHELL.COM tests/dos/shell.cpp ${DOS_PLATFORM} platform/dos/args.cpp)
endif()
