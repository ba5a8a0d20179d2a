// Defines Pick<Name>(): the fastest of Name_C, Name_SSE2, Name_AVX2 and
// Name_NEON that this build has and this CPU runs. Later checks win, so list
// ISAs from weakest to strongest.
#ifndef VANTREL_COMMON_DISPATCH_H_
#define VANTREL_COMMON_DISPATCH_H_

#include "common/cpu.h"

#if defined(VANTREL_HAVE_SSE2)
#define VANTREL_PICK_SSE2(Name) if (::vantrel::TestCpuFlag(::vantrel::kCpuHasSSE2)) f = Name##_SSE2;
#else
#define VANTREL_PICK_SSE2(Name)
#endif
#if defined(VANTREL_HAVE_AVX2)
#define VANTREL_PICK_AVX2(Name) if (::vantrel::TestCpuFlag(::vantrel::kCpuHasAVX2)) f = Name##_AVX2;
#else
#define VANTREL_PICK_AVX2(Name)
#endif
#if defined(VANTREL_HAVE_NEON)
#define VANTREL_PICK_NEON(Name) if (::vantrel::TestCpuFlag(::vantrel::kCpuHasNEON)) f = Name##_NEON;
#else
#define VANTREL_PICK_NEON(Name)
#endif

#define VANTREL_DEFINE_PICK(Name, Type) \
  Type Pick##Name() {                   \
    Type f = Name##_C;                  \
    VANTREL_PICK_SSE2(Name)             \
    VANTREL_PICK_AVX2(Name)             \
    VANTREL_PICK_NEON(Name)             \
    return f;                           \
  }

#endif  // VANTREL_COMMON_DISPATCH_H_
