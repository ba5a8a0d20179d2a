# Cross-compiles for 32-bit ARM (armv7-a, NEON, Thumb-2, hard float) with
# Debian's arm-linux-gnueabihf toolchain and armhf multiarch libraries, and
# runs the results under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(VANTREL_CROSS_FLAGS "-march=armv7-a -mfpu=neon -mfloat-abi=hard -mthumb")
set(VANTREL_CROSS_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
