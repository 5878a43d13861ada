# Linux on 64-bit ARM (aarch64), cross-built with Debian's g++-aarch64-linux-gnu; the tests run
# under qemu user mode (Debian: qemu-user).
set(STEPAVG_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(STEPAVG_QEMU qemu-aarch64)
set(STEPAVG_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
