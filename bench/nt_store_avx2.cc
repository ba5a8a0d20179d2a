/*
 * Turns whole NV21 or RGBX frames into RGBA with AVX2, writing each block with either ordinary or
 * streaming stores. Each public function hands its loop template to Dispatch, which maps the
 * run-time walk and stream arguments to a compiled instance, so the loops themselves choose
 * nothing at run time. An instance goes through the rows from the top, in blocks of 16 or 8 pixels
 * with no tail loop, which is why width must be a multiple of the block.
 */
#include <immintrin.h>

#include "nt_store.h"

namespace vbench {
namespace {

// Both branches need p 16-byte aligned and fault otherwise, so switching the policy never changes
// what callers must supply.
template <bool kStream>
inline void Store128(uint8_t* p, __m128i v) {
  if (kStream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  }
}

// Like Store128, but p must be 32-byte aligned.
template <bool kStream>
inline void Store256(uint8_t* p, __m256i v) {
  if (kStream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
  } else {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
  }
}

// 16 pixels: BT.601 limited range in 6-bit fixed point, 16-bit lanes.
template <bool kStream, bool kMirror>
inline void Nv21Block16(const uint8_t* y, const uint8_t* vu, uint8_t* dst) {
  const __m128i vuBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vu));
  // NV21 puts V first in each pair and one pair serves two pixels: pixels 0 and 1 both take V from
  // byte 0 and U from byte 1.
  const __m128i vDup = _mm_shuffle_epi8(
      vuBytes, _mm_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14));
  const __m128i uDup = _mm_shuffle_epi8(
      vuBytes, _mm_setr_epi8(1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15));
  const __m256i c128 = _mm256_set1_epi16(128);
  // The saturating subtraction holds luma below 16 at 0 instead of wrapping. The largest product,
  // 239 * 74 = 17686, still fits a signed lane.
  const __m256i yy = _mm256_mullo_epi16(
      _mm256_subs_epu16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y))),
                        _mm256_set1_epi16(16)),
      _mm256_set1_epi16(74));
  const __m256i v = _mm256_sub_epi16(_mm256_cvtepu8_epi16(vDup), c128);
  const __m256i u = _mm256_sub_epi16(_mm256_cvtepu8_epi16(uDup), c128);
  const __m256i half = _mm256_set1_epi16(32);
  const __m256i r = _mm256_srai_epi16(
      _mm256_adds_epi16(_mm256_adds_epi16(yy, _mm256_mullo_epi16(v, _mm256_set1_epi16(102))), half),
      6);
  const __m256i g = _mm256_srai_epi16(
      _mm256_adds_epi16(
          _mm256_subs_epi16(_mm256_subs_epi16(yy, _mm256_mullo_epi16(u, _mm256_set1_epi16(25))),
                            _mm256_mullo_epi16(v, _mm256_set1_epi16(52))),
          half),
      6);
  // Blue is the sum that can overflow: y = 255 and u = 255 give 17686 + 16383 = 34069. The
  // saturating add stops at 32767, which shifts to 511 and packs to 255; a wrapping add would turn
  // it negative and pack to 0.
  const __m256i b = _mm256_srai_epi16(
      _mm256_adds_epi16(_mm256_adds_epi16(yy, _mm256_mullo_epi16(u, _mm256_set1_epi16(129))), half),
      6);
  // Packs the two halves separately because the 256-bit pack works within lanes and would break
  // pixel order. It also clamps to 0..255.
  auto bytes = [](__m256i x) {
    return _mm_packus_epi16(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
  };
  const __m128i r8 = bytes(r), g8 = bytes(g), b8 = bytes(b), a8 = _mm_set1_epi8(-1);
  const __m128i rg0 = _mm_unpacklo_epi8(r8, g8), rg1 = _mm_unpackhi_epi8(r8, g8);
  const __m128i ba0 = _mm_unpacklo_epi8(b8, a8), ba1 = _mm_unpackhi_epi8(b8, a8);
  __m128i p[4] = {_mm_unpacklo_epi16(rg0, ba0), _mm_unpackhi_epi16(rg0, ba0),
                  _mm_unpacklo_epi16(rg1, ba1), _mm_unpackhi_epi16(rg1, ba1)};
  // Counting i down keeps the stores ascending inside the block: p[3], pixels 12 to 15, goes to
  // dst and p[0] to dst + 48.
  if (kMirror) {
    // dst is the block's mirrored place; pixels reversed within it.
    for (int i = 3; i >= 0; --i)
      Store128<kStream>(dst + 48 - 16 * i, _mm_shuffle_epi32(p[i], 0x1B));
  } else {
    for (int i = 0; i < 4; ++i) Store128<kStream>(dst + 16 * i, p[i]);
  }
}

template <bool kStream, Walk kWalk>
struct Nv21Frame {
  static void Run(const uint8_t* src, uint8_t* dst, int width, int height) {
    const uint8_t* chroma = src + static_cast<size_t>(width) * height;
    for (int row = 0; row < height; ++row) {
      const uint8_t* y = src + static_cast<size_t>(row) * width;
      // Rows 0 and 1 share chroma row 0, rows 2 and 3 chroma row 1, each width bytes long.
      const uint8_t* vu = chroma + static_cast<size_t>(row / 2) * width;
      uint8_t* out = dst + static_cast<size_t>(row) * width * 4;
      for (int x = 0; x < width; x += 16) {
        // With width 64 and x = 0, kReverseReads takes pixels 48..63 to place 0, while
        // kReverseWrites takes pixels 0..15 to place 48.
        const int in = kWalk == Walk::kReverseReads ? width - 16 - x : x;
        const int at = kWalk == Walk::kReverseWrites ? width - 16 - x : x;
        Nv21Block16<kStream, kWalk != Walk::kPlain>(y + in, vu + in, out + at * 4);
      }
    }
    // Streaming stores are weakly ordered; the fence makes them visible before any later store,
    // such as a flag that hands the frame to another thread.
    if (kStream) _mm_sfence();
  }
};

template <bool kStream, Walk kWalk>
struct RgbxFrame {
  static void Run(const uint8_t* src, uint8_t* dst, int width, int height) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (int row = 0; row < height; ++row) {
      const uint8_t* in = src + static_cast<size_t>(row) * width * 4;
      // A width that is a multiple of 8 makes each row a multiple of 32 bytes, so dst's alignment
      // holds for every row.
      uint8_t* out = dst + static_cast<size_t>(row) * width * 4;
      for (int x = 0; x < width; x += 8) {
        const int from = kWalk == Walk::kReverseReads ? width - 8 - x : x;
        const int at = kWalk == Walk::kReverseWrites ? width - 8 - x : x;
        __m256i v = _mm256_or_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + from * 4)), alpha);
        // This permute crosses the 128-bit lanes, so one instruction reverses all eight pixels.
        if (kWalk != Walk::kPlain) v = _mm256_permutevar8x32_epi32(v, reverse);
        Store256<kStream>(out + at * 4, v);
      }
    }
    if (kStream) _mm_sfence();
  }
};

// One instance per store policy and walk.
template <template <bool, Walk> class Loop>
void Dispatch(const uint8_t* src, uint8_t* dst, int width, int height, Walk walk, bool stream) {
  typedef void (*Run)(const uint8_t*, uint8_t*, int, int);
  // Indexed by stream, then by Walk's value, so the columns must follow the enumerators' order.
  static const Run runs[2][3] = {
      {Loop<false, Walk::kPlain>::Run, Loop<false, Walk::kReverseWrites>::Run,
       Loop<false, Walk::kReverseReads>::Run},
      {Loop<true, Walk::kPlain>::Run, Loop<true, Walk::kReverseWrites>::Run,
       Loop<true, Walk::kReverseReads>::Run}};
  runs[stream][static_cast<int>(walk)](src, dst, width, height);
}

}  // namespace

void NV21FrameToRGBA_AVX2(const uint8_t* src, uint8_t* dst, int width, int height, Walk walk,
                          bool stream) {
  Dispatch<Nv21Frame>(src, dst, width, height, walk, stream);
}

void RGBXFrameToRGBA_AVX2(const uint8_t* src, uint8_t* dst, int width, int height, Walk walk,
                          bool stream) {
  Dispatch<RgbxFrame>(src, dst, width, height, walk, stream);
}

}  // namespace vbench
