# The arm64 cross build with clang instead of GCC: same target, flags,
# libraries and emulator, with the compiler family the NDK uses, so the
# clang-only code paths are built and tested too.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
