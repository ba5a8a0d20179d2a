// Run-time CPU feature detection for picking row kernels.
#ifndef VANTREL_COMMON_CPU_H_
#define VANTREL_COMMON_CPU_H_

namespace vantrel {

enum : int {
  kCpuHasSSE2 = 1 << 0,
  kCpuHasAVX2 = 1 << 1,
  kCpuHasNEON = 1 << 2,
  // AVX-512 F, BW and VBMI (Intel from Ice Lake, AMD from Zen 4).
  kCpuHasAVX512 = 1 << 3,
};

// Features of this CPU that the build has kernels for. Detected once; zero
// when the environment variable VANTREL_DISABLE_SIMD is set to anything but
// "" or "0", which forces the scalar reference kernels everywhere.
// VANTREL_MAX_ISA caps them, so that every level runs on one machine:
// c, sse2, avx2 or avx512 on x86, c or neon on ARM (any other value is
// ignored with one ERROR line).
int CpuFlags();

inline bool TestCpuFlag(int flag) { return (CpuFlags() & flag) != 0; }

}  // namespace vantrel

#endif  // VANTREL_COMMON_CPU_H_
