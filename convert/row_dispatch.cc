// Row-kernel choice for the converters. Compiled at baseline flags: only the
// ISA files themselves carry ISA flags.
#include "common/cpu.h"
#include "common/inherit.h"
#include "convert/row.h"

#if defined(VANTREL_HAVE_SSE2)
#include <xmmintrin.h>
#endif

namespace vantrel {

namespace {

// `k` over the next weaker table `weaker`: k's rows, and weaker's where k has
// none.
RowKernels Over(const RowKernels& k, const RowKernels& weaker) {
  RowKernels out = k;
  for (const PackedRowField& f : kPackedRowFields) {
    for (int m = 0; m < 2; ++m) Inherit(&(out.*f.rows)[m], (weaker.*f.rows)[m]);
  }
  for (int s = 0; s < kYuvColorSpaceCount; ++s) {
    for (int m = 0; m < 2; ++m) {
      for (auto table : {&RowKernels::yuv, &RowKernels::yuvStream}) {
        YuvRowKernels& y = (out.*table)[s][m];
        const YuvRowKernels& w = (weaker.*table)[s][m];
        Inherit(&y.i420, w.i420);
        Inherit(&y.nv12, w.nv12);
        Inherit(&y.nv21, w.nv21);
        Inherit(&y.yuyv, w.yuyv);
        Inherit(&y.uyvy, w.uyvy);
      }
    }
  }
  return out;
}

// The strongest table this build has and this CPU runs, over the weaker ones.
RowKernels StrongestRowKernels() {
  RowKernels k = kRowKernels_C;
#if defined(VANTREL_HAVE_SSE2)
  if (TestCpuFlag(kCpuHasSSE2)) k = Over(kRowKernels_SSE2, k);
#endif
#if defined(VANTREL_HAVE_AVX2)
  if (TestCpuFlag(kCpuHasAVX2)) k = Over(kRowKernels_AVX2, k);
#endif
#if defined(VANTREL_HAVE_AVX512)
  if (TestCpuFlag(kCpuHasAVX512)) k = Over(kRowKernels_AVX512, k);
#endif
#if defined(VANTREL_HAVE_NEON)
  if (TestCpuFlag(kCpuHasNEON)) k = Over(kRowKernels_NEON, k);
#endif
  return k;
}

}  // namespace

const RowKernels& PickRowKernels() {
  static const RowKernels kernels = StrongestRowKernels();
  return kernels;
}

void FenceStreamedRows() {
#if defined(VANTREL_HAVE_SSE2)
  _mm_sfence();  // SSE, in every x86-64 baseline
#endif
}

}  // namespace vantrel
