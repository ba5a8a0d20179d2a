// Row kernels for the converters. Each converts `width` pixels of one row
// (or one run of contiguous pixels) into RGBA, four bytes per pixel.
//
// A Mirror kernel reads exactly what its forward twin reads and stores the
// same pixels in reverse order: source pixel j lands at dst[4 * (width - 1 - j)].
// The reversal happens in registers before the store, so a mirrored row costs
// no second pass. RGBXToRGBAMirrorRow is a reversed copy of 32-bit pixels
// (the forward RGBX path is a plain copy).
//
// The _C kernels are the reference; every ISA kernel must be bit-exact with
// them and must read no input byte that the _C kernel would not read, and
// write no byte past dst[4 * width - 1].
//
// Chroma arguments point at the chroma row that serves this luma row:
//   I420: u[j / 2], v[j / 2]
//   NV12: uv[(j & ~1)] is U, uv[(j & ~1) + 1] is V
//   NV21: vu[(j & ~1)] is V, vu[(j & ~1) + 1] is U
// so for an odd width the last pixel reads one chroma byte (I420) or one
// chroma pair (NV12/NV21) beyond width / 2 pairs.
#ifndef VANTREL_CONVERT_ROW_H_
#define VANTREL_CONVERT_ROW_H_

#include <cstddef>
#include <cstdint>

namespace vantrel {

typedef void (*PackedRowFunc)(const uint8_t* src, uint8_t* dst, int width);
typedef void (*I420RowFunc)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                            int width);
typedef void (*NVRowFunc)(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);

void GreyToRGBARow_C(const uint8_t* src, uint8_t* dst, int width);
void RGBToRGBARow_C(const uint8_t* src, uint8_t* dst, int width);
void RGB565ToRGBARow_C(const uint8_t* src, uint8_t* dst, int width);
void GreyToRGBAMirrorRow_C(const uint8_t* src, uint8_t* dst, int width);
void RGBToRGBAMirrorRow_C(const uint8_t* src, uint8_t* dst, int width);
void RGB565ToRGBAMirrorRow_C(const uint8_t* src, uint8_t* dst, int width);
void RGBXToRGBAMirrorRow_C(const uint8_t* src, uint8_t* dst, int width);
// A forward RGBX copy whose stores bypass the caches, for frames larger than
// L2: another thread reads the frame later, so filling the caches with it
// only evicts what the caller needs. The reference is a plain copy.
void RGBXToRGBAStreamRow_C(const uint8_t* src, uint8_t* dst, int width);
void RGBXToRGBAMirrorStreamRow_C(const uint8_t* src, uint8_t* dst, int width);
void I420ToRGBARow_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width);
void NV12ToRGBARow_C(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);
void NV21ToRGBARow_C(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);

#if defined(VANTREL_HAVE_SSE2)
void GreyToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width);
void RGBToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width);
void RGB565ToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width);
void GreyToRGBAMirrorRow_SSE2(const uint8_t* src, uint8_t* dst, int width);
void RGBToRGBAMirrorRow_SSE2(const uint8_t* src, uint8_t* dst, int width);
void RGB565ToRGBAMirrorRow_SSE2(const uint8_t* src, uint8_t* dst, int width);
void RGBXToRGBAMirrorRow_SSE2(const uint8_t* src, uint8_t* dst, int width);
void RGBXToRGBAStreamRow_SSE2(const uint8_t* src, uint8_t* dst, int width);
void RGBXToRGBAMirrorStreamRow_SSE2(const uint8_t* src, uint8_t* dst, int width);
void I420ToRGBARow_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int width);
void NV12ToRGBARow_SSE2(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);
void NV21ToRGBARow_SSE2(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);
#endif

#if defined(VANTREL_HAVE_AVX2)
void GreyToRGBARow_AVX2(const uint8_t* src, uint8_t* dst, int width);
void RGBToRGBARow_AVX2(const uint8_t* src, uint8_t* dst, int width);
void RGB565ToRGBARow_AVX2(const uint8_t* src, uint8_t* dst, int width);
void GreyToRGBAMirrorRow_AVX2(const uint8_t* src, uint8_t* dst, int width);
void RGBToRGBAMirrorRow_AVX2(const uint8_t* src, uint8_t* dst, int width);
void RGB565ToRGBAMirrorRow_AVX2(const uint8_t* src, uint8_t* dst, int width);
void RGBXToRGBAMirrorRow_AVX2(const uint8_t* src, uint8_t* dst, int width);
void I420ToRGBARow_AVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int width);
void NV12ToRGBARow_AVX2(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);
void NV21ToRGBARow_AVX2(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);
#endif

#if defined(VANTREL_HAVE_NEON)
void GreyToRGBARow_NEON(const uint8_t* src, uint8_t* dst, int width);
void RGBToRGBARow_NEON(const uint8_t* src, uint8_t* dst, int width);
void RGB565ToRGBARow_NEON(const uint8_t* src, uint8_t* dst, int width);
void GreyToRGBAMirrorRow_NEON(const uint8_t* src, uint8_t* dst, int width);
void RGBToRGBAMirrorRow_NEON(const uint8_t* src, uint8_t* dst, int width);
void RGB565ToRGBAMirrorRow_NEON(const uint8_t* src, uint8_t* dst, int width);
void RGBXToRGBAMirrorRow_NEON(const uint8_t* src, uint8_t* dst, int width);
void I420ToRGBARow_NEON(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int width);
void NV12ToRGBARow_NEON(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);
void NV21ToRGBARow_NEON(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);
#endif

// Colour-space and mirrored twins of the YUV kernels. A mirrored kernel reads
// what its forward twin reads and writes the same pixels in reverse order:
// pixel j lands at dst[4 * (width - 1 - j)].
template <int kSpace>
void I420ToRGBARowCS_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                       int width);
template <int kSpace>
void NV12ToRGBARowCS_C(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);
template <int kSpace>
void NV21ToRGBARowCS_C(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);
template <int kSpace>
void I420ToRGBAMirrorRowCS_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                             int width);
template <int kSpace>
void NV12ToRGBAMirrorRowCS_C(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);
template <int kSpace>
void NV21ToRGBAMirrorRowCS_C(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);

// The reference an ISA kernel hands short rows and an odd last pixel to.
template <int kSpace, bool kMirror>
constexpr I420RowFunc kI420RowRef =
    kMirror ? I420ToRGBAMirrorRowCS_C<kSpace> : I420ToRGBARowCS_C<kSpace>;
// NV12, or NV21 when kVU.
template <int kSpace, bool kVU, bool kMirror>
constexpr NVRowFunc kNVRowRef =
    kVU ? (kMirror ? NV21ToRGBAMirrorRowCS_C<kSpace> : NV21ToRGBARowCS_C<kSpace>)
        : (kMirror ? NV12ToRGBAMirrorRowCS_C<kSpace> : NV12ToRGBARowCS_C<kSpace>);

// SIMD twins of the colour-space and mirrored YUV kernels.
#define VANTREL_DECLARE_YUV_CS_ROWS(ISA)                                                        \
  template <int kSpace>                                                                         \
  void I420ToRGBARowCS_##ISA(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, \
                             int width);                                                        \
  template <int kSpace>                                                                         \
  void NV12ToRGBARowCS_##ISA(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);     \
  template <int kSpace>                                                                         \
  void NV21ToRGBARowCS_##ISA(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);     \
  template <int kSpace>                                                                         \
  void I420ToRGBAMirrorRowCS_##ISA(const uint8_t* y, const uint8_t* u, const uint8_t* v,        \
                                   uint8_t* dst, int width);                                    \
  template <int kSpace>                                                                         \
  void NV12ToRGBAMirrorRowCS_##ISA(const uint8_t* y, const uint8_t* uv, uint8_t* dst,           \
                                   int width);                                                  \
  template <int kSpace>                                                                         \
  void NV21ToRGBAMirrorRowCS_##ISA(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width);
#if defined(VANTREL_HAVE_SSE2)
VANTREL_DECLARE_YUV_CS_ROWS(SSE2)
#endif
#if defined(VANTREL_HAVE_AVX2)
VANTREL_DECLARE_YUV_CS_ROWS(AVX2)
#endif
#if defined(VANTREL_HAVE_NEON)
VANTREL_DECLARE_YUV_CS_ROWS(NEON)
#endif
#undef VANTREL_DECLARE_YUV_CS_ROWS

// Explicit instantiations of a kernel family for every colour space.
#define VANTREL_INSTANTIATE_YUV_CS_ROWS(ISA, S)                                                 \
  template void I420ToRGBARowCS_##ISA<S>(const uint8_t*, const uint8_t*, const uint8_t*,        \
                                         uint8_t*, int);                                        \
  template void NV12ToRGBARowCS_##ISA<S>(const uint8_t*, const uint8_t*, uint8_t*, int);        \
  template void NV21ToRGBARowCS_##ISA<S>(const uint8_t*, const uint8_t*, uint8_t*, int);        \
  template void I420ToRGBAMirrorRowCS_##ISA<S>(const uint8_t*, const uint8_t*, const uint8_t*,  \
                                               uint8_t*, int);                                  \
  template void NV12ToRGBAMirrorRowCS_##ISA<S>(const uint8_t*, const uint8_t*, uint8_t*, int);  \
  template void NV21ToRGBAMirrorRowCS_##ISA<S>(const uint8_t*, const uint8_t*, uint8_t*, int);
#define VANTREL_INSTANTIATE_YUV_ROWS(ISA) \
  VANTREL_INSTANTIATE_YUV_CS_ROWS(ISA, 0) \
  VANTREL_INSTANTIATE_YUV_CS_ROWS(ISA, 1) \
  VANTREL_INSTANTIATE_YUV_CS_ROWS(ISA, 2) \
  VANTREL_INSTANTIATE_YUV_CS_ROWS(ISA, 3)

// An ISA file's YUV kernels, all from its row walkers I420Row<kSpace,
// kMirror> and NVRow<kSpace, kVU, kMirror>: every colour space both ways,
// and BT.601 limited range forward under the dispatch names.
#define VANTREL_DEFINE_YUV_ROWS(ISA)                                                              \
  template <int kSpace>                                                                           \
  void I420ToRGBARowCS_##ISA(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,   \
                             int width) {                                                         \
    I420Row<kSpace, false>(y, u, v, dst, width);                                                  \
  }                                                                                               \
  template <int kSpace>                                                                           \
  void NV12ToRGBARowCS_##ISA(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {       \
    NVRow<kSpace, false, false>(y, uv, dst, width);                                               \
  }                                                                                               \
  template <int kSpace>                                                                           \
  void NV21ToRGBARowCS_##ISA(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {       \
    NVRow<kSpace, true, false>(y, vu, dst, width);                                                \
  }                                                                                               \
  template <int kSpace>                                                                           \
  void I420ToRGBAMirrorRowCS_##ISA(const uint8_t* y, const uint8_t* u, const uint8_t* v,          \
                                   uint8_t* dst, int width) {                                     \
    I420Row<kSpace, true>(y, u, v, dst, width);                                                   \
  }                                                                                               \
  template <int kSpace>                                                                           \
  void NV12ToRGBAMirrorRowCS_##ISA(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) { \
    NVRow<kSpace, false, true>(y, uv, dst, width);                                                \
  }                                                                                               \
  template <int kSpace>                                                                           \
  void NV21ToRGBAMirrorRowCS_##ISA(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) { \
    NVRow<kSpace, true, true>(y, vu, dst, width);                                                 \
  }                                                                                               \
  VANTREL_INSTANTIATE_YUV_ROWS(ISA)                                                               \
  void I420ToRGBARow_##ISA(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,     \
                           int width) {                                                           \
    I420Row<0, false>(y, u, v, dst, width);                                                       \
  }                                                                                               \
  void NV12ToRGBARow_##ISA(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {         \
    NVRow<0, false, false>(y, uv, dst, width);                                                    \
  }                                                                                               \
  void NV21ToRGBARow_##ISA(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {         \
    NVRow<0, true, false>(y, vu, dst, width);                                                     \
  }

struct YuvRowKernels {
  I420RowFunc i420;
  NVRowFunc nv12;
  NVRowFunc nv21;
};

// Kernel choice for this CPU (honours VANTREL_DISABLE_SIMD).
PackedRowFunc PickGreyToRGBARow();
PackedRowFunc PickRGBToRGBARow();
PackedRowFunc PickRGB565ToRGBARow();
PackedRowFunc PickGreyToRGBAMirrorRow();
PackedRowFunc PickRGBToRGBAMirrorRow();
PackedRowFunc PickRGB565ToRGBAMirrorRow();
PackedRowFunc PickRGBXToRGBAMirrorRow();
PackedRowFunc PickRGBXToRGBAStreamRow();
PackedRowFunc PickRGBXToRGBAMirrorStreamRow();

// The forward and mirrored RGBA copies for a frame of `frameBytes`: with
// streaming stores for frames well beyond L2 (they would leave the caches
// anyway, the reader is another thread later, and they measured faster at
// 1920x1080 but not at 640x480, which stays in the last-level cache).
struct RgbaCopyRows {
  PackedRowFunc copy;
  PackedRowFunc mirror;
};
RgbaCopyRows PickRgbaCopyRows(size_t frameBytes);
I420RowFunc PickI420ToRGBARow();
NVRowFunc PickNV12ToRGBARow();
NVRowFunc PickNV21ToRGBARow();
// The YUV kernels of a colour space (0..3, as YuvColorSpace), forward or
// mirrored.
YuvRowKernels PickYuvRowKernels(int colorSpace, bool mirrored);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_ROW_H_
