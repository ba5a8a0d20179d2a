#include "common/cpu.h"

#include <cstdlib>
#include <cstring>

#include "common/log.h"

namespace vantrel {
namespace {

bool SimdDisabledByEnv() {
  const char* v = std::getenv("VANTREL_DISABLE_SIMD");
  return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

// The flags VANTREL_MAX_ISA keeps; all when it is unset or empty.
int IsaCap() {
  const char* v = std::getenv("VANTREL_MAX_ISA");
  if (v == nullptr || v[0] == '\0') return ~0;
  struct Cap {
    const char* name;
    int keep;
  };
  static const Cap kCaps[] = {
      {"c", 0},
#if defined(__x86_64__) || defined(__i386__)
      {"sse2", kCpuHasSSE2},
      {"avx2", kCpuHasSSE2 | kCpuHasAVX2},
      {"avx512", ~0},
#else
      {"neon", ~0},
#endif
  };
  for (const Cap& c : kCaps) {
    if (std::strcmp(v, c.name) == 0) return c.keep;
  }
  VLOGE("VANTREL_MAX_ISA=%s names no instruction set of this build: ignored", v);
  return ~0;
}

int DetectCpuFlags() {
  if (SimdDisabledByEnv()) return 0;
  int flags = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) flags |= kCpuHasSSE2;
  // AVX2 kernels also need the OS to save YMM state; the builtin checks both.
  if (__builtin_cpu_supports("avx2")) flags |= kCpuHasAVX2;
  // Likewise ZMM and mask state for AVX-512.
  if ((flags & kCpuHasAVX2) && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
    flags |= kCpuHasAVX512;
  }
#endif
#if defined(__aarch64__)
  // Advanced SIMD is mandatory in AArch64 (arm64-v8a).
  flags |= kCpuHasNEON;
#elif defined(__ARM_NEON) || defined(__ARM_NEON__)
  // Built with NEON as baseline (armeabi-v7a requires it), so it is present.
  flags |= kCpuHasNEON;
#endif
  return flags & IsaCap();
}

}  // namespace

int CpuFlags() {
  static const int flags = DetectCpuFlags();
  return flags;
}

}  // namespace vantrel
