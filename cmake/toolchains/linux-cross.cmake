# The common part of the Linux cross builds with Debian's cross compilers, included by the
# toolchain file of each processor after it has set STEPAVG_CROSS_TRIPLE (the compilers'
# prefix), CMAKE_SYSTEM_PROCESSOR and STEPAVG_QEMU (the qemu user-mode emulator of that
# processor). The tests run under that emulator when it is found.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${STEPAVG_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${STEPAVG_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator loads the program's shared libraries from the folder that holds the target's
# C library: the one that the cross compiler links with. The libraries of the compressed
# in-files, unpacked under CMAKE_FIND_ROOT_PATH, are found by the run path that the build's
# programs carry (an installed program carries none).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6
  OUTPUT_VARIABLE STEPAVG_TARGET_LIBC OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REAL_PATH "${STEPAVG_TARGET_LIBC}" STEPAVG_TARGET_LIBC)
get_filename_component(STEPAVG_TARGET_LIBRARIES "${STEPAVG_TARGET_LIBC}" DIRECTORY)
get_filename_component(STEPAVG_TARGET_ROOT "${STEPAVG_TARGET_LIBRARIES}" DIRECTORY)

find_program(STEPAVG_QEMU_PROGRAM ${STEPAVG_QEMU})
if(STEPAVG_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STEPAVG_QEMU_PROGRAM} -L ${STEPAVG_TARGET_ROOT})
endif()
