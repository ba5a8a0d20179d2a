# Cross-compiles for 64-bit ARM (armv8-a, which has NEON as baseline) with
# Debian's aarch64-linux-gnu toolchain and arm64 multiarch libraries, and runs
# the results under qemu-aarch64 so that ctest works unchanged.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# arm64-v8a's baseline, as the NDK builds it.
set(_vantrel_arm64_flags "-march=armv8-a")
set(CMAKE_C_FLAGS_INIT "${_vantrel_arm64_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_vantrel_arm64_flags}")

# Multiarch: the arm64 libraries live beside the host's under /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${CMAKE_LIBRARY_ARCHITECTURE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
