// The non-temporal store experiment's frame loops (nt_store_avx2.cc): the
// same arithmetic with ordinary or streaming (movntdq) stores, so that the
// store policy is the only difference. Not the library's kernels (the bytes
// differ slightly): only their cost matters here.
#ifndef VANTREL_BENCH_NT_STORE_H_
#define VANTREL_BENCH_NT_STORE_H_

#include <cstdint>

namespace vbench {

// How a row is walked: plain, or mirrored either by storing the blocks from
// the row's end down (reads ascend) or by reading them from the end (stores
// ascend).
enum class Walk { kPlain, kReverseWrites, kReverseReads };

// width a multiple of 16, dst 16-byte aligned.
void NV21FrameToRGBA_AVX2(const uint8_t* src, uint8_t* dst, int width, int height, Walk walk,
                          bool stream);
// RGBX -> RGBA with alpha set; width a multiple of 8, dst 32-byte aligned.
void RGBXFrameToRGBA_AVX2(const uint8_t* src, uint8_t* dst, int width, int height, Walk walk,
                          bool stream);

}  // namespace vbench

#endif  // VANTREL_BENCH_NT_STORE_H_
