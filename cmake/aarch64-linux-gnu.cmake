# Cross-compiles for 64-bit ARM (armv8-a, the arm64-v8a baseline, which has
# NEON) with Debian's aarch64-linux-gnu toolchain and arm64 multiarch
# libraries, and runs the results under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(VANTREL_CROSS_FLAGS "-march=armv8-a")
set(VANTREL_CROSS_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
