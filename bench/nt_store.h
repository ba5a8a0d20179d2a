// The non-temporal store experiment's frame loops (nt_store_avx2.cc): the
// same arithmetic with ordinary or streaming (movntdq) stores, so that the
// store policy is the only difference. Not the library's kernels (the bytes
// differ slightly): only their cost matters here.
#ifndef VANTREL_BENCH_NT_STORE_H_
#define VANTREL_BENCH_NT_STORE_H_

#include <cstdint>

namespace vbench {

// width a multiple of 16, dst 16-byte aligned. mirror reverses each row.
void NV21FrameToRGBA_AVX2(const uint8_t* src, uint8_t* dst, int width, int height, bool mirror,
                          bool stream);
// RGBX -> RGBA with alpha set; width a multiple of 8, dst 32-byte aligned.
void RGBXFrameToRGBA_AVX2(const uint8_t* src, uint8_t* dst, int width, int height, bool mirror,
                          bool stream);

}  // namespace vbench

#endif  // VANTREL_BENCH_NT_STORE_H_
