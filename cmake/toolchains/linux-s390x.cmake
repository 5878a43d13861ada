# Linux on IBM Z (s390x), a big-endian processor, cross-built with Debian's
# g++-s390x-linux-gnu; the tests run under qemu user mode (Debian: qemu-user).
set(STEPAVG_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(STEPAVG_QEMU qemu-s390x)
set(STEPAVG_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
