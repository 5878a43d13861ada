# Windows x86-64, cross-built with MinGW-w64 in its POSIX thread model (Debian:
# g++-mingw-w64-x86-64-posix), linked statically so that stepavg.exe needs no DLL beyond
# the system's. The tests run under Wine when it is found. The libraries of the compressed
# in-files are found only under CMAKE_FIND_ROOT_PATH, static ones built for Windows
# (.ci/build_windows_libraries.sh builds zlib, zstd, liblzma and libbz2).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(STEPAVG_CROSS_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STEPAVG_CROSS_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STEPAVG_CROSS_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${STEPAVG_CROSS_PREFIX}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(STEPAVG_WINE NAMES wine wine64)
if(STEPAVG_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STEPAVG_WINE})
endif()
