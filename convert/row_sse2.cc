// SSE2 row kernels, bit-exact with row_common.cc.
//
// YUV -> RGB in 16-bit lanes
// ---------------------------
// Reference (yuv_math.h), with y = max(Y,16) - 16, d = U - 128, e = V - 128:
//   R = clamp((298y + 409e + 128) >> 8)
//   G = clamp((298y - 100d - 208e + 128) >> 8)
//   B = clamp((298y + 516d + 128) >> 8)
// The sums span 18 bits, so they are halved first. 298y is even, hence
//   W = floor(sum / 2) = 149y + chroma term, and clamp(sum >> 8) = clamp(W >> 7)
// with chroma terms (exact, as 409e + 128 = 2 * 204e + V and the others are
// even):
//   R: 204e + (V >> 1)      G: -50d - 104e + 64      B: 258d + 64.
// W still spans [-26112, 61646], but only [0, 32767] matters: below it the
// channel is 0, above it 255. So the kernels carry W - 16384 in a signed
// 16-bit lane, saturating (paddsw) when luma and chroma meet. Saturation only
// ever moves a value that was already out of [-16384, 16383] to its end, so
// clamp((W - 16384) >> 7, -128, 127) + 128 is still the channel. Doubling once more with
// saturation puts that clamped signed byte into the high byte of the lane:
//   high byte of sat(2 * sat(W - 16384)) = clamp((W >> 7) - 128, -128, 127),
// and xor 0x80 turns it into the channel byte. No shift or pack is needed to
// clamp.
//
// Luma term, per pixel: A = 149y - 16384 + 80, formed with one multiply:
// pmullw of the word (Y' | 27 << 8), Y' = max(Y,16), gives 149Y' + 149*27*256
// mod 2^16 = 149Y' + 183*256 mod 2^16 = 149y - 16384 + 80, inside int16
// (27 is the h with 149h = 183 mod 256; reachable offsets are 80 mod 256,
// and 80 is the smallest). The chroma terms absorb the 80:
//   Cr = 204e + (V >> 1) - 80                  in [-26192, 25955]
//   Cg = -50d - 104e + 64 - 80                 in [-19574, 19696]
//   Cb = (258d + 64 - 80) / 2 = 129d - 8,      added twice (258d - 16 itself
//        leaves int16 for d <= -127; two saturating adds of the same sign
//        equal one saturating add of their sum).
// Then per pixel: R word = sat(2 * sat(A + Cr)), G = sat(2 * sat(A + Cg)),
// B = sat(2 * sat(sat(A + Cb) + Cb)). Chroma terms are computed once per
// chroma sample and duplicated to both pixels of the pair.
// tests/kernel_test.cc checks this over all (Y, U, V).
//
// Over-reads: none. Every load lies inside the bytes the _C kernel reads for
// the same width: the last block of a row is moved back to end at the row's
// last even pixel (recomputing a few pixels writes the same bytes), an odd
// last pixel and rows shorter than one block go through the _C kernel.
#include <emmintrin.h>

#include <cstddef>

#include "common/block_loop.h"
#include "convert/row.h"

namespace vantrel {
namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Chroma terms of eight chroma samples, u and v as zero-extended words.
struct Chroma {
  __m128i r, g, b;
};

inline Chroma ChromaTerms(__m128i u, __m128i v) {
  Chroma c;
  // 204e + (V >> 1) - 80 = 204V + (V >> 1) - 26192 (mod 2^16).
  c.r = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(204)), _mm_srli_epi16(v, 1)),
                      _mm_set1_epi16(-26192));
  // -50d - 104e - 16 = -50U - 104V + 19696.
  c.g = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(-50)),
                                    _mm_mullo_epi16(v, _mm_set1_epi16(-104))),
                      _mm_set1_epi16(19696));
  // 129d - 8 = 129U - 16520.
  c.b = _mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(129)), _mm_set1_epi16(-16520));
  return c;
}

// Eight pixels: luma term a, chroma terms already one per pixel. Writes 32
// bytes.
inline void StorePixels8(__m128i a, __m128i cr, __m128i cg, __m128i cb, uint8_t* dst) {
  __m128i r = _mm_adds_epi16(a, cr);
  __m128i g = _mm_adds_epi16(a, cg);
  __m128i b = _mm_adds_epi16(_mm_adds_epi16(a, cb), cb);
  r = _mm_adds_epi16(r, r);
  g = _mm_adds_epi16(g, g);
  b = _mm_adds_epi16(b, b);
  // Channel bytes sit in the high bytes, offset by -128.
  const __m128i rg = _mm_xor_si128(
      _mm_or_si128(_mm_srli_epi16(r, 8), _mm_and_si128(g, _mm_set1_epi16(-256))),
      _mm_set1_epi16(static_cast<int16_t>(0x8080)));
  const __m128i ba = _mm_xor_si128(_mm_srli_epi16(b, 8), _mm_set1_epi16(static_cast<int16_t>(0xFF80)));
  Store(dst, _mm_unpacklo_epi16(rg, ba));
  Store(dst + 16, _mm_unpackhi_epi16(rg, ba));
}

// Sixteen pixels from 16 luma bytes and the chroma of their eight pairs.
inline void YuvBlock16(const uint8_t* y, __m128i u, __m128i v, uint8_t* dst) {
  const __m128i yv = _mm_max_epu8(Load(y), _mm_set1_epi8(16));
  const __m128i h = _mm_set1_epi8(27);
  const __m128i k149 = _mm_set1_epi16(149);
  const __m128i a0 = _mm_mullo_epi16(_mm_unpacklo_epi8(yv, h), k149);
  const __m128i a1 = _mm_mullo_epi16(_mm_unpackhi_epi8(yv, h), k149);
  const Chroma c = ChromaTerms(u, v);
  StorePixels8(a0, _mm_unpacklo_epi16(c.r, c.r), _mm_unpacklo_epi16(c.g, c.g),
               _mm_unpacklo_epi16(c.b, c.b), dst);
  StorePixels8(a1, _mm_unpackhi_epi16(c.r, c.r), _mm_unpackhi_epi16(c.g, c.g),
               _mm_unpackhi_epi16(c.b, c.b), dst + 32);
}

}  // namespace

void I420ToRGBARow_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int width) {
  const int even = width & ~1;
  if (even < 16) {
    I420ToRGBARow_C(y, u, v, dst, width);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  ForEachBlock<16>(even, [&](int x) {
    YuvBlock16(y + x, _mm_unpacklo_epi8(Load64(u + x / 2), zero),
               _mm_unpacklo_epi8(Load64(v + x / 2), zero), dst + 4 * x);
  });
  if (width & 1) I420ToRGBARow_C(y + even, u + even / 2, v + even / 2, dst + 4 * even, 1);
}

void NV12ToRGBARow_SSE2(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  const int even = width & ~1;
  if (even < 16) {
    NV12ToRGBARow_C(y, uv, dst, width);
    return;
  }
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  ForEachBlock<16>(even, [&](int x) {
    const __m128i c = Load(uv + x);
    YuvBlock16(y + x, _mm_and_si128(c, lowBytes), _mm_srli_epi16(c, 8), dst + 4 * x);
  });
  if (width & 1) NV12ToRGBARow_C(y + even, uv + even, dst + 4 * even, 1);
}

void NV21ToRGBARow_SSE2(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {
  const int even = width & ~1;
  if (even < 16) {
    NV21ToRGBARow_C(y, vu, dst, width);
    return;
  }
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  ForEachBlock<16>(even, [&](int x) {
    const __m128i c = Load(vu + x);
    YuvBlock16(y + x, _mm_srli_epi16(c, 8), _mm_and_si128(c, lowBytes), dst + 4 * x);
  });
  if (width & 1) NV21ToRGBARow_C(y + even, vu + even, dst + 4 * even, 1);
}

// ---- Packed formats ----------------------------------------------------------
// Each block of kBlock pixels starting at source pixel x is computed as
// kBlock / 4 registers of four RGBA pixels. Forward kernels store them in
// order at dst + 4x; mirrored ones reverse the four pixels of each register
// (one pshufd) and store the registers in reverse order at the block's
// mirrored place, dst + 4 * (width - kBlock - x). The last block is moved
// back to end at width, so it ends at dst on the mirrored side; shorter rows
// take the _C kernel.
namespace {

template <bool kMirror, int kRegs>
inline void StorePackedBlock(uint8_t* dst, int width, int x, const __m128i (&px)[kRegs]) {
  if (kMirror) {
    uint8_t* d = dst + 4 * static_cast<size_t>(width - 4 * kRegs - x);
    for (int i = 0; i < kRegs; ++i) {
      Store(d + 16 * (kRegs - 1 - i), _mm_shuffle_epi32(px[i], _MM_SHUFFLE(0, 1, 2, 3)));
    }
  } else {
    uint8_t* d = dst + 4 * static_cast<size_t>(x);
    for (int i = 0; i < kRegs; ++i) Store(d + 16 * i, px[i]);
  }
}

// Grey: 16 pixels per block; reads src[x, x + 16).
template <bool kMirror>
inline void RawRow(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 16) {
    (kMirror ? GreyToRGBAMirrorRow_C : GreyToRGBARow_C)(src, dst, width);
    return;
  }
  const __m128i alpha = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  ForEachBlock<16>(width, [&](int x) {
    const __m128i g = Load(src + x);
    const __m128i gg0 = _mm_unpacklo_epi8(g, g), gg1 = _mm_unpackhi_epi8(g, g);
    const __m128i ga0 = _mm_or_si128(_mm_unpacklo_epi8(g, _mm_setzero_si128()), alpha);
    const __m128i ga1 = _mm_or_si128(_mm_unpackhi_epi8(g, _mm_setzero_si128()), alpha);
    const __m128i px[4] = {_mm_unpacklo_epi16(gg0, ga0), _mm_unpackhi_epi16(gg0, ga0),
                           _mm_unpacklo_epi16(gg1, ga1), _mm_unpackhi_epi16(gg1, ga1)};
    StorePackedBlock<kMirror>(dst, width, x, px);
  });
}

// RGB24: 16 pixels from three 16-byte loads, src[3x, 3x + 48). Without a
// byte shuffle, each group of four pixels (12 bytes at the bottom of a
// register) is spread by byte shifts: pixel k moves up k bytes into dword k,
// masked to its three bytes, and alpha is or-ed in.
inline __m128i Spread4(__m128i g) {
  const __m128i m0 = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0);
  const __m128i m1 = _mm_setr_epi32(0, 0x00FFFFFF, 0, 0);
  const __m128i m2 = _mm_setr_epi32(0, 0, 0x00FFFFFF, 0);
  const __m128i m3 = _mm_setr_epi32(0, 0, 0, 0x00FFFFFF);
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i p01 = _mm_or_si128(_mm_and_si128(g, m0), _mm_and_si128(_mm_slli_si128(g, 1), m1));
  const __m128i p23 =
      _mm_or_si128(_mm_and_si128(_mm_slli_si128(g, 2), m2), _mm_and_si128(_mm_slli_si128(g, 3), m3));
  return _mm_or_si128(_mm_or_si128(p01, p23), alpha);
}

template <bool kMirror>
inline void RgbRow(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 16) {
    (kMirror ? RGBToRGBAMirrorRow_C : RGBToRGBARow_C)(src, dst, width);
    return;
  }
  ForEachBlock<16>(width, [&](int x) {
    const uint8_t* s = src + 3 * static_cast<size_t>(x);
    const __m128i v0 = Load(s), v1 = Load(s + 16), v2 = Load(s + 32);
    const __m128i px[4] = {Spread4(v0),
                           Spread4(_mm_or_si128(_mm_srli_si128(v0, 12), _mm_slli_si128(v1, 4))),
                           Spread4(_mm_or_si128(_mm_srli_si128(v1, 8), _mm_slli_si128(v2, 8))),
                           Spread4(_mm_srli_si128(v2, 4))};
    StorePackedBlock<kMirror>(dst, width, x, px);
  });
}

// RGB565: 8 pixels per block, src[2x, 2x + 16).
// In each 16-bit word w: R = (w >> 8) & 0xF8, G = (w >> 3) & 0xFC, so the RG
// pair word is ((w >> 8) & 0x00F8) | ((w << 5) & 0xFC00); the BA pair word
// is ((w << 3) & 0x00F8) | 0xFF00.
template <bool kMirror>
inline void Rgb565Row(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 8) {
    (kMirror ? RGB565ToRGBAMirrorRow_C : RGB565ToRGBARow_C)(src, dst, width);
    return;
  }
  const __m128i mr = _mm_set1_epi16(0x00F8), mg = _mm_set1_epi16(static_cast<int16_t>(0xFC00));
  const __m128i alpha = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  ForEachBlock<8>(width, [&](int x) {
    const __m128i w = Load(src + 2 * static_cast<size_t>(x));
    const __m128i rg = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(w, 8), mr),
                                    _mm_and_si128(_mm_slli_epi16(w, 5), mg));
    const __m128i ba = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(w, 3), mr), alpha);
    const __m128i px[2] = {_mm_unpacklo_epi16(rg, ba), _mm_unpackhi_epi16(rg, ba)};
    StorePackedBlock<kMirror>(dst, width, x, px);
  });
}

}  // namespace

void GreyToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  RawRow<false>(src, dst, width);
}
void RGBToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  RgbRow<false>(src, dst, width);
}
void RGB565ToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  Rgb565Row<false>(src, dst, width);
}
void GreyToRGBAMirrorRow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  RawRow<true>(src, dst, width);
}
void RGBToRGBAMirrorRow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  RgbRow<true>(src, dst, width);
}
void RGB565ToRGBAMirrorRow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  Rgb565Row<true>(src, dst, width);
}

// Four pixels per block, src[4x, 4x + 16).
void RGBXToRGBAMirrorRow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 4) {
    RGBXToRGBAMirrorRow_C(src, dst, width);
    return;
  }
  ForEachBlock<4>(width, [&](int x) {
    const __m128i px[1] = {Load(src + 4 * static_cast<size_t>(x))};
    StorePackedBlock<true>(dst, width, x, px);
  });
}

}  // namespace vantrel
