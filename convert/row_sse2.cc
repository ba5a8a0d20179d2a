// SSE2 row kernels, bit-exact with row_common.cc.
//
// YUV -> RGB in 16-bit lanes
// ---------------------------
// The arithmetic, its biases and ranges are derived once in yuv_form16.h ("The
// SIMD kernels' 16-bit arithmetic", rows SSE2), one template for every colour
// space. Here only the instructions: the luma term is one pmullw of the word
// (Y' | 27 << 8) by 149 (full range: Y ^ 0x80 unpacked into the high byte,
// shifted right by 1); the chroma terms are formed once per chroma sample
// from zero-extended U and V words and duplicated to both pixels of the
// pair; then per pixel
//   R word = sat(2 * sat(A + Cr)),  G = sat(2 * sat(A + Cg)),
//   B word = sat(2 * sat(sat(A + Cb1) + Cb2))   (one add when B is not split),
// whose high bytes, xor 0x80, are the channels: a shift right by 8 and an
// and-mask pair them up as RG and BA words, with no pack or clamp.
//
// Over-reads: none. Every load lies inside the bytes the _C kernel reads for
// the same width: the last block of a row is moved back to end at the row's
// last even pixel (recomputing a few pixels writes the same bytes), an odd
// last pixel and rows shorter than one block go through the _C kernel.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/block_loop.h"
#include "common/sse2_util.h"
#include "convert/row.h"
#include "convert/yuv_form16.h"

namespace vantrel {
namespace {

template <int kSpace>
constexpr const YuvForm16& kForm = kYuvForm16<YuvIsa::kSSE2, kSpace>;

// One chroma term of eight chroma samples, u and v as zero-extended words:
// in U and V, cd*d = cd*U - 128cd and floor(d/2) = (U >> 1) - 64, all
// modulo 2^16.
template <int kSpace, int kTerm>
inline __m128i Term(__m128i u, __m128i v) {
  constexpr YuvHalfTerm t = kForm<kSpace>.Term(kTerm);
  constexpr int32_t k = t.k - 128 * (t.cd + t.ce) - 64 * (int{t.halfD} + int{t.halfE});
  __m128i s = _mm_set1_epi16(static_cast<int16_t>(Wrap16(k)));
  if (t.cd != 0) s = _mm_add_epi16(s, _mm_mullo_epi16(u, _mm_set1_epi16(t.cd)));
  if (t.ce != 0) s = _mm_add_epi16(s, _mm_mullo_epi16(v, _mm_set1_epi16(t.ce)));
  if (t.halfD) s = _mm_add_epi16(s, _mm_srli_epi16(u, 1));
  if (t.halfE) s = _mm_add_epi16(s, _mm_srli_epi16(v, 1));
  return s;
}

struct Chroma {
  __m128i r, g, b1, b2;
};

template <int kSpace>
inline Chroma ChromaTerms(__m128i u, __m128i v) {
  Chroma c;
  c.r = Term<kSpace, kTermR>(u, v);
  c.g = Term<kSpace, kTermG>(u, v);
  c.b1 = Term<kSpace, kTermB1>(u, v);
  c.b2 = kForm<kSpace>.SameB() ? c.b1 : Term<kSpace, kTermB2>(u, v);
  return c;
}

// Luma terms of 16 pixels, pixels 0-7 in a0 and 8-15 in a1.
template <int kSpace>
inline void LumaTerms(__m128i y, __m128i* a0, __m128i* a1) {
  constexpr YuvForm16 f = kForm<kSpace>;
  if (f.floor > 0) {
    const __m128i yv = _mm_max_epu8(y, _mm_set1_epi8(static_cast<char>(f.floor)));
    const __m128i h = _mm_set1_epi8(kSse2LumaHigh);
    const __m128i gain = _mm_set1_epi16(static_cast<int16_t>(f.gainHalf));
    *a0 = _mm_mullo_epi16(_mm_unpacklo_epi8(yv, h), gain);
    *a1 = _mm_mullo_epi16(_mm_unpackhi_epi8(yv, h), gain);
  } else {
    static_assert(f.floor > 0 || f.gainHalf == 128, "the shift form is 128(Y - 128)");
    const __m128i ys = _mm_xor_si128(y, _mm_set1_epi8(static_cast<char>(0x80)));
    *a0 = _mm_srai_epi16(_mm_unpacklo_epi8(_mm_setzero_si128(), ys), 1);
    *a1 = _mm_srai_epi16(_mm_unpackhi_epi8(_mm_setzero_si128(), ys), 1);
  }
}

// Eight pixels: luma term a, chroma terms already one per pixel. Writes 32
// bytes at dst, pixels in order or, when kMirror, in reverse order.
template <bool kSplitB, bool kMirror>
inline void StorePixels8(__m128i a, __m128i cr, __m128i cg, __m128i cb1, __m128i cb2,
                         uint8_t* dst) {
  __m128i r = _mm_adds_epi16(a, cr);
  __m128i g = _mm_adds_epi16(a, cg);
  __m128i b = _mm_adds_epi16(a, cb1);
  if (kSplitB) b = _mm_adds_epi16(b, cb2);
  r = _mm_adds_epi16(r, r);
  g = _mm_adds_epi16(g, g);
  b = _mm_adds_epi16(b, b);
  // Channel bytes sit in the high bytes, offset by -128.
  const __m128i rg = _mm_xor_si128(
      _mm_or_si128(_mm_srli_epi16(r, 8), _mm_and_si128(g, _mm_set1_epi16(-256))),
      _mm_set1_epi16(static_cast<int16_t>(0x8080)));
  const __m128i ba = _mm_xor_si128(_mm_srli_epi16(b, 8), _mm_set1_epi16(static_cast<int16_t>(0xFF80)));
  const __m128i p0 = _mm_unpacklo_epi16(rg, ba), p1 = _mm_unpackhi_epi16(rg, ba);
  if (kMirror) {
    // Four pixels per register: reverse the dwords, swap the halves.
    Store(dst, _mm_shuffle_epi32(p1, 0x1B));
    Store(dst + 16, _mm_shuffle_epi32(p0, 0x1B));
  } else {
    Store(dst, p0);
    Store(dst + 16, p1);
  }
}

// Sixteen pixels from 16 luma bytes and the chroma of their eight pairs, to
// the 64 bytes at dst (in reverse pixel order when kMirror).
template <int kSpace, bool kMirror>
inline void YuvBlock16(__m128i y, __m128i u, __m128i v, uint8_t* dst) {
  constexpr bool kSplitB = kForm<kSpace>.splitB;
  __m128i a0, a1;
  LumaTerms<kSpace>(y, &a0, &a1);
  const Chroma c = ChromaTerms<kSpace>(u, v);
  StorePixels8<kSplitB, kMirror>(a0, _mm_unpacklo_epi16(c.r, c.r), _mm_unpacklo_epi16(c.g, c.g),
                                 _mm_unpacklo_epi16(c.b1, c.b1), _mm_unpacklo_epi16(c.b2, c.b2),
                                 dst + (kMirror ? 32 : 0));
  StorePixels8<kSplitB, kMirror>(a1, _mm_unpackhi_epi16(c.r, c.r), _mm_unpackhi_epi16(c.g, c.g),
                                 _mm_unpackhi_epi16(c.b1, c.b1), _mm_unpackhi_epi16(c.b2, c.b2),
                                 dst + (kMirror ? 0 : 32));
}

// Walks a row of `width` pixels in blocks of 16 over its even part
// (ForEachBlock). block(x, out) converts pixels [x, x + 16) to the 64 bytes at
// out: dst + 4x, or dst + 4(width - 16 - x) when mirrored. An odd last pixel
// and rows of fewer than 16 even pixels go to `scalar(j, out, n)`, which
// converts n pixels from pixel j to out.
template <bool kMirror, typename Block, typename Scalar>
inline void YuvRow16(int width, uint8_t* dst, Block block, Scalar scalar) {
  const int even = width & ~1;
  if (even < 16) {
    scalar(0, dst, width);
    return;
  }
  ForEachBlock<16>(even, [&](int x) {
    block(x, dst + 4 * static_cast<ptrdiff_t>(kMirror ? width - 16 - x : x));
  });
  if (width & 1) scalar(even, kMirror ? dst : dst + 4 * static_cast<ptrdiff_t>(even), 1);
}

template <int kSpace, bool kMirror>
void I420ToRGBARow_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
  const __m128i zero = _mm_setzero_si128();
  YuvRow16<kMirror>(
      width, dst,
      [&](int x, uint8_t* out) {
        YuvBlock16<kSpace, kMirror>(Load(y + x), _mm_unpacklo_epi8(Load64(u + x / 2), zero),
                                    _mm_unpacklo_epi8(Load64(v + x / 2), zero), out);
      },
      [&](int j, uint8_t* out, int n) {
        I420RowRef<kSpace, kMirror>(y + j, u + j / 2, v + j / 2, out, n);
      });
}

// NV12 (kVU false) and NV21 (kVU true).
template <int kSpace, bool kVU, bool kMirror>
void NVToRGBARow_SSE2(const uint8_t* y, const uint8_t* c, uint8_t* dst, int width) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  YuvRow16<kMirror>(
      width, dst,
      [&](int x, uint8_t* out) {
        const __m128i pairs = Load(c + x);
        const __m128i first = _mm_and_si128(pairs, lowBytes), second = _mm_srli_epi16(pairs, 8);
        YuvBlock16<kSpace, kMirror>(Load(y + x), kVU ? second : first, kVU ? first : second, out);
      },
      [&](int j, uint8_t* out, int n) { NVRowRef<kSpace, kVU, kMirror>(y + j, c + j, out, n); });
}

// ---- Packed 4:2:2 (YUYV, UYVY) ----------------------------------------------
// A block of 16 pixels is 32 bytes, two loads. The luma bytes (even bytes of
// YUYV, odd of UYVY) are masked or shifted into words and packed into one
// register; the other bytes are the (U, V) pairs as words, whose U words
// (low halves of the dwords) and V words (high halves) two dword packs
// separate. Then the YUV block above. Loads stay inside the row's pairs: the
// last block ends at the last even pixel, an odd last pixel takes the _C
// kernel, as do rows of fewer than 16 even pixels.
template <int kSpace, bool kUYVY, bool kMirror>
void Packed422ToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF), lowWords = _mm_set1_epi32(0x0000FFFF);
  YuvRow16<kMirror>(
      width, dst,
      [&](int x, uint8_t* out) {
        const uint8_t* p = src + 2 * static_cast<ptrdiff_t>(x);
        const __m128i a = Load(p), b = Load(p + 16);
        __m128i y, ca, cb;
        if (kUYVY) {
          y = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
          ca = _mm_and_si128(a, lowBytes);
          cb = _mm_and_si128(b, lowBytes);
        } else {
          y = _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
          ca = _mm_srli_epi16(a, 8);
          cb = _mm_srli_epi16(b, 8);
        }
        const __m128i u = _mm_packs_epi32(_mm_and_si128(ca, lowWords), _mm_and_si128(cb, lowWords));
        const __m128i v = _mm_packs_epi32(_mm_srli_epi32(ca, 16), _mm_srli_epi32(cb, 16));
        YuvBlock16<kSpace, kMirror>(y, u, v, out);
      },
      [&](int j, uint8_t* out, int n) {
        Packed422RowRef<kSpace, kUYVY, kMirror>(src + 2 * static_cast<ptrdiff_t>(j), out, n);
      });
}

}  // namespace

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
void GreyToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 16) {
    kRowKernels_C.grey[kMirror](src, dst, width);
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
void RGBToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 16) {
    kRowKernels_C.rgb[kMirror](src, dst, width);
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
void RGB565ToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 8) {
    kRowKernels_C.rgb565[kMirror](src, dst, width);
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

// Where a kernel's 16-byte stores go: through the caches, or around them
// to memory. Streaming stores need 16-byte aligned addresses; the frame's
// walk fences them once (FenceStreamedRows).
struct CachedStores {
  static constexpr bool kAligned = false;
  static void Put(uint8_t* p, __m128i v) { Store(p, v); }
};
struct StreamingStores {
  static constexpr bool kAligned = true;
  static void Put(uint8_t* p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
};

// RGBX: blocks of four pixels, src[4x, 4x + 16), stored as they are or
// reversed by one pshufd. Cached, the last block is moved back to end at
// width. Streamed, the blocks are the 16-byte aligned output pixels [first,
// last), taken in source order (so a mirrored dst is written from its end
// down while the source is read forwards); the pixels before and after go
// through the _C kernel, and so does a dst off a pixel boundary, which has
// no aligned blocks.
template <bool kMirror, typename Stores>
void RGBXToRGBARow_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(dst);
  if (width < 4 || (Stores::kAligned && (address & 3) != 0)) {
    kRowKernels_C.rgbx[kMirror](src, dst, width);
    return;
  }
  // The block of source pixels [x, x + 4) to its place.
  auto put = [&](int x, __m128i v) {
    uint8_t* out = dst + 4 * static_cast<size_t>(kMirror ? width - 4 - x : x);
    Stores::Put(out, kMirror ? _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)) : v);
  };
  auto in = [&](int x) { return Load(src + 4 * static_cast<size_t>(x)); };
  if (!Stores::kAligned) {
    ForEachBlock<4>(width, [&](int x) { put(x, in(x)); });
    return;
  }
  int first = static_cast<int>(((0u - address) & 15) / 4);
  if (first > width) first = width;
  const int last = first + ((width - first) & ~3);
  auto edge = [&](int a, int b) {  // output pixels [a, b)
    kRowKernels_C.rgbx[kMirror](src + 4 * static_cast<size_t>(kMirror ? width - b : a),
                                dst + 4 * static_cast<size_t>(a), b - a);
  };
  edge(0, first);
  edge(last, width);
  // Source pixels [x, end) fill the aligned blocks.
  int x = kMirror ? width - last : first;
  const int end = x + (last - first);
  for (; x + 16 <= end; x += 16) {
    const __m128i a = in(x), b = in(x + 4), c = in(x + 8), d = in(x + 12);
    put(x, a);
    put(x + 4, b);
    put(x + 8, c);
    put(x + 12, d);
  }
  for (; x < end; x += 4) put(x, in(x));
}

struct YuvRows_SSE2 {
  template <int kSpace, bool kMirror>
  static constexpr YuvRowKernels Get() {
    return {I420ToRGBARow_SSE2<kSpace, kMirror>, NVToRGBARow_SSE2<kSpace, false, kMirror>,
            NVToRGBARow_SSE2<kSpace, true, kMirror>, Packed422ToRGBARow_SSE2<kSpace, false, kMirror>,
            Packed422ToRGBARow_SSE2<kSpace, true, kMirror>};
  }
};

}  // namespace

// The forward cached RGBX copy is the _C kernel's memcpy.
const RowKernels kRowKernels_SSE2 = {
    {GreyToRGBARow_SSE2<false>, GreyToRGBARow_SSE2<true>},
    {RGBToRGBARow_SSE2<false>, RGBToRGBARow_SSE2<true>},
    {RGB565ToRGBARow_SSE2<false>, RGB565ToRGBARow_SSE2<true>},
    {nullptr, RGBXToRGBARow_SSE2<true, CachedStores>},
    {RGBXToRGBARow_SSE2<false, StreamingStores>, RGBXToRGBARow_SSE2<true, StreamingStores>},
    {},  // no streaming twins
    {},
    {},
    YuvRowTable<YuvRows_SSE2>(),
    {},
};

}  // namespace vantrel
