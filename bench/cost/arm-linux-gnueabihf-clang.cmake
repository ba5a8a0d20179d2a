# The arm32 cross build with clang instead of GCC: same target, flags,
# sysroot and emulator (the GCC toolchain file), clang as the compiler, as
# the NDK uses. For scripts/arm_cost.sh COMPILER=clang.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/arm-linux-gnueabihf.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET arm-linux-gnueabihf)
set(CMAKE_CXX_COMPILER_TARGET arm-linux-gnueabihf)
