// Row kernels for packed 4:2:2 input: two pixels in four bytes, luma of
// each and the pair's one chroma sample,
//   YUYV: Y0 U Y1 V        UYVY: U Y0 V Y1
// Pixel j of a row comes from the pair at src + 4 * (j / 2), so `width`
// pixels read src[0, 4 * ((width + 1) / 2)): an odd last pixel reads its
// whole pair. Output and the mirrored twins as in row.h: pixel j lands at
// dst[4 * j], or at dst[4 * (width - 1 - j)] in a Mirror kernel.
//
// Every ISA kernel is bit-exact with its _C twin, reads no byte the _C
// kernel would not read and writes no byte past dst[4 * width - 1].
#ifndef VANTREL_CONVERT_ROW_422_H_
#define VANTREL_CONVERT_ROW_422_H_

#include <cstdint>

#include "convert/row.h"

namespace vantrel {

// Layouts, as VantrelPacked422Layout.
enum class Packed422Layout : int { kYUYV = 0, kUYVY = 1 };
constexpr int kPacked422LayoutCount = 2;

#define VANTREL_DECLARE_422_ROWS(ISA)                                             \
  template <int kSpace>                                                           \
  void YUYVToRGBARowCS_##ISA(const uint8_t* src, uint8_t* dst, int width);        \
  template <int kSpace>                                                           \
  void UYVYToRGBARowCS_##ISA(const uint8_t* src, uint8_t* dst, int width);        \
  template <int kSpace>                                                           \
  void YUYVToRGBAMirrorRowCS_##ISA(const uint8_t* src, uint8_t* dst, int width);  \
  template <int kSpace>                                                           \
  void UYVYToRGBAMirrorRowCS_##ISA(const uint8_t* src, uint8_t* dst, int width);
VANTREL_DECLARE_422_ROWS(C)
#if defined(VANTREL_HAVE_SSE2)
VANTREL_DECLARE_422_ROWS(SSE2)
#endif
#if defined(VANTREL_HAVE_AVX2)
VANTREL_DECLARE_422_ROWS(AVX2)
#endif
#if defined(VANTREL_HAVE_NEON)
VANTREL_DECLARE_422_ROWS(NEON)
#endif
#undef VANTREL_DECLARE_422_ROWS

// The reference an ISA kernel hands short rows and ragged ends to: YUYV, or
// UYVY when kUYVY.
template <int kSpace, bool kUYVY, bool kMirror>
constexpr PackedRowFunc k422RowRef =
    kUYVY ? (kMirror ? UYVYToRGBAMirrorRowCS_C<kSpace> : UYVYToRGBARowCS_C<kSpace>)
          : (kMirror ? YUYVToRGBAMirrorRowCS_C<kSpace> : YUYVToRGBARowCS_C<kSpace>);

// An ISA file's kernels from its row walker Packed422Row<kSpace, kUYVY,
// kMirror>, for every colour space.
#define VANTREL_INSTANTIATE_422_CS_ROWS(ISA, S)                                   \
  template void YUYVToRGBARowCS_##ISA<S>(const uint8_t*, uint8_t*, int);          \
  template void UYVYToRGBARowCS_##ISA<S>(const uint8_t*, uint8_t*, int);          \
  template void YUYVToRGBAMirrorRowCS_##ISA<S>(const uint8_t*, uint8_t*, int);    \
  template void UYVYToRGBAMirrorRowCS_##ISA<S>(const uint8_t*, uint8_t*, int);
#define VANTREL_DEFINE_422_ROWS(ISA)                                                    \
  template <int kSpace>                                                                 \
  void YUYVToRGBARowCS_##ISA(const uint8_t* src, uint8_t* dst, int width) {             \
    Packed422Row<kSpace, false, false>(src, dst, width);                                \
  }                                                                                     \
  template <int kSpace>                                                                 \
  void UYVYToRGBARowCS_##ISA(const uint8_t* src, uint8_t* dst, int width) {             \
    Packed422Row<kSpace, true, false>(src, dst, width);                                 \
  }                                                                                     \
  template <int kSpace>                                                                 \
  void YUYVToRGBAMirrorRowCS_##ISA(const uint8_t* src, uint8_t* dst, int width) {       \
    Packed422Row<kSpace, false, true>(src, dst, width);                                 \
  }                                                                                     \
  template <int kSpace>                                                                 \
  void UYVYToRGBAMirrorRowCS_##ISA(const uint8_t* src, uint8_t* dst, int width) {       \
    Packed422Row<kSpace, true, true>(src, dst, width);                                  \
  }                                                                                     \
  VANTREL_INSTANTIATE_422_CS_ROWS(ISA, 0)                                               \
  VANTREL_INSTANTIATE_422_CS_ROWS(ISA, 1)                                               \
  VANTREL_INSTANTIATE_422_CS_ROWS(ISA, 2)                                               \
  VANTREL_INSTANTIATE_422_CS_ROWS(ISA, 3)

// The kernel of a layout (0..1) and colour space (0..3), forward or mirrored,
// for this CPU (honours VANTREL_DISABLE_SIMD). Values outside the ranges
// (callers refuse them first) get UYVY and BT.709 full range.
PackedRowFunc PickPacked422Row(int layout, int colorSpace, bool mirrored);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_ROW_422_H_
