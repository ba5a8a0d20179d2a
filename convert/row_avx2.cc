// AVX2 row kernels, bit-exact with row_common.cc.
//
// YUV: the 16-bit form of yuv_form16.h ("The SIMD kernels' 16-bit arithmetic",
// rows AVX2), one template for every colour space, arranged for pmaddubsw:
//
// Luma is not widened by unpacking. The 16-bit lanes of the luma bytes are
// pixel pairs (Y[2k], Y[2k+1]), which are exactly the lanes of the chroma
// pairs, so pmaddubsw of Y' ^ 0x80 (Y' = max(Y, floor), as signed Y' - 128)
// by the bytes (gain/2, 0) and (0, gain/2) gives the even and the odd pixel's
// luma term directly, and chroma needs no duplication. The chroma terms come
// from pmaddubsw of (d, e) = (U ^ 0x80, V ^ 0x80) as signed bytes against
// unsigned coefficient bytes, e.g. 204e = maddubs((0, 204)), 50d + 104e =
// maddubs((50, 104)) subtracted; no pair sum reaches the int16 saturation of
// pmaddubsw (checked below). floor(d/2) comes from U >> 1 of the pair. In
// NV21 the pairs are (V, U): the coefficient bytes swap and so do the halves.
// Per pixel: R = sat(2 sat(A + Cr)), G = sat(2 sat(A + Cg)),
// B = sat(2 sat(sat(A + Cb1) + Cb2)); the even pixel's high byte is shifted
// down and blended with the odd pixel's, giving each channel's bytes in
// pixel order.
//
// Block layout: 32 pixels per block in "quad order" (dwords 0,2,4,6 |
// 1,3,5,7: one vpermd on the luma bytes and one on the chroma pairs), so
// that the in-lane unpacks interleaving R, G, B and alpha end in memory order
// and no permute is needed before the stores.
//
// Over-reads: none. Loads stay inside the bytes the _C kernel reads for the
// same width; the last block of a row is moved back to end at the row's last
// even pixel (recomputed pixels get the same bytes), an odd last pixel goes
// through the _C kernel and rows shorter than one block through the SSE2
// kernel, which does the same at 16 pixels.
#include <immintrin.h>

#include <cstddef>

#include "common/avx2_util.h"
#include "common/block_loop.h"
#include "convert/row.h"
#include "convert/yuv_form16.h"

namespace vantrel {
namespace {

inline __m256i Broadcast128(const uint8_t* p) { return _mm256_broadcastsi128_si256(Load128(p)); }

inline __m256i QuadOrder(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, Opaque(_mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
}

template <int kSpace>
constexpr const YuvForm16& kForm = kYuvForm16<YuvIsa::kAVX2, kSpace>;

// One chroma term of 16 pairs: `pairs` as loaded, `de` = pairs ^ 0x80
// (MaddubsTerm).
template <int kSpace, int kTerm, bool kVU>
inline __m256i Term(__m256i pairs, __m256i de) {
  constexpr YuvHalfTerm t = kForm<kSpace>.Term(kTerm);
  static_assert(FitsMaddubs(t), "pmaddubsw form");
  constexpr MaddubsTerm m = MakeMaddubsTerm(t, kVU);
  __m256i s = _mm256_set1_epi16(static_cast<int16_t>(m.bias));
  if (m.coef != 0) {
    const __m256i p = _mm256_maddubs_epi16(_mm256_set1_epi16(static_cast<int16_t>(m.coef)), de);
    s = m.subtract ? _mm256_sub_epi16(s, p) : _mm256_add_epi16(s, p);
  }
  if (m.lowHalf) {
    s = _mm256_add_epi16(s, _mm256_and_si256(_mm256_srli_epi16(pairs, 1), _mm256_set1_epi16(0x7F)));
  }
  if (m.highHalf) s = _mm256_add_epi16(s, _mm256_srli_epi16(pairs, 9));
  return s;
}

struct Chroma {
  __m256i r, g, b1, b2;
};

// Chroma terms from (U, V) byte pairs, or (V, U) pairs when kVU.
template <int kSpace, bool kVU>
inline Chroma ChromaTerms(__m256i pairs) {
  const __m256i de = _mm256_xor_si256(pairs, _mm256_set1_epi8(static_cast<char>(0x80)));
  Chroma c;
  c.r = Term<kSpace, kTermR, kVU>(pairs, de);
  c.g = Term<kSpace, kTermG, kVU>(pairs, de);
  c.b1 = Term<kSpace, kTermB1, kVU>(pairs, de);
  c.b2 = kForm<kSpace>.SameB() ? c.b1 : Term<kSpace, kTermB2, kVU>(pairs, de);
  return c;
}

// One channel of 16 pixel pairs from the even and odd pixels' luma terms and
// the pair's chroma term. Returns the channel's bytes in pixel order, still
// offset by -128.
inline __m256i Channel(__m256i even, __m256i odd, __m256i c) {
  even = _mm256_adds_epi16(even, c);
  odd = _mm256_adds_epi16(odd, c);
  even = _mm256_adds_epi16(even, even);
  odd = _mm256_adds_epi16(odd, odd);
  // The high bytes hold the results: the even pixel's moves down.
  return _mm256_blendv_epi8(_mm256_srli_epi16(even, 8), odd,
                            _mm256_set1_epi16(static_cast<int16_t>(0xFF00)));
}

// A block's 32- or 16-byte store: cached, or streamed (dst aligned to its
// size).
template <bool kStream>
inline void StoreBlock(uint8_t* dst, __m256i v) {
  if (kStream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), v);
  } else {
    Store(dst, v);
  }
}
template <bool kStream>
inline void StoreBlock(uint8_t* dst, __m128i v) {
  if (kStream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), v);
  } else {
    Store128(dst, v);
  }
}

// 32 pixels from 32 luma bytes and 16 chroma terms, both in quad order.
template <int kSpace, bool kStream>
inline void YuvBlock32(__m256i yq, const Chroma& c, uint8_t* dst) {
  constexpr YuvForm16 f = kForm<kSpace>;
  static_assert(f.gainHalf <= 255, "luma coefficient byte");
  // Signed Y' - 128, then the even and odd pixels' A.
  if (f.floor > 0) yq = _mm256_max_epu8(yq, _mm256_set1_epi8(static_cast<char>(f.floor)));
  const __m256i ys = _mm256_xor_si256(yq, _mm256_set1_epi8(static_cast<char>(0x80)));
  const __m256i ae = _mm256_maddubs_epi16(_mm256_set1_epi16(f.gainHalf), ys);
  const __m256i ao =
      _mm256_maddubs_epi16(_mm256_set1_epi16(static_cast<int16_t>(f.gainHalf << 8)), ys);
  const __m256i signBit = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i r = _mm256_xor_si256(Channel(ae, ao, c.r), signBit);
  const __m256i g = _mm256_xor_si256(Channel(ae, ao, c.g), signBit);
  const __m256i b = _mm256_xor_si256(
      f.splitB ? Channel(_mm256_adds_epi16(ae, c.b1), _mm256_adds_epi16(ao, c.b1), c.b2)
               : Channel(ae, ao, c.b1),
      signBit);
  const __m256i alpha = Opaque(_mm256_set1_epi8(-1));
  const __m256i rg0 = _mm256_unpacklo_epi8(r, g), rg1 = _mm256_unpackhi_epi8(r, g);
  const __m256i ba0 = _mm256_unpacklo_epi8(b, alpha), ba1 = _mm256_unpackhi_epi8(b, alpha);
  StoreBlock<kStream>(dst, _mm256_unpacklo_epi16(rg0, ba0));
  StoreBlock<kStream>(dst + 32, _mm256_unpackhi_epi16(rg0, ba0));
  StoreBlock<kStream>(dst + 64, _mm256_unpacklo_epi16(rg1, ba1));
  StoreBlock<kStream>(dst + 96, _mm256_unpackhi_epi16(rg1, ba1));
}

// A block's luma bytes and chroma pairs, permuted to quad order.
struct BlockInput {
  __m256i y, pairs;
};

// Mirrored blocks reverse their input instead of their output: luma bytes
// and chroma pairs in reverse order make the same arithmetic and stores emit
// the block's pixels right to left. Reversing 32 bytes is a byte shuffle
// within each dword plus reversed dword order, and that order folds into the
// quad-order vpermd: quad position j takes dword 7 - {0,2,4,6,1,3,5,7}[j].
template <bool kMirror>
inline __m256i QuadOrderOf(__m256i v, __m256i reverseInDword) {
  if (!kMirror) return QuadOrder(v);
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, reverseInDword),
                                     Opaque(_mm256_setr_epi32(7, 5, 3, 1, 6, 4, 2, 0)));
}

// Converts the row in blocks of 32, the last one moved back to end at the
// last even pixel; block x goes to dst + 4x, or to dst + 4(width - 32 - x)
// when mirrored. The caller has `even` >= 32. The next block's loads and
// permutes are issued before the current block's arithmetic: the chain from
// load to store is long, and overlapping two blocks keeps the vector units
// busy. Streamed, every block lands on a 32-byte boundary (see StreamsRow).
template <int kSpace, bool kVU, bool kMirror, bool kStream, typename LoadBlock>
__attribute__((always_inline)) inline void YuvRow32(int width, uint8_t* dst, LoadBlock load) {
  const int even = width & ~1;
  auto out = [&](int x) { return dst + 4 * static_cast<ptrdiff_t>(kMirror ? width - 32 - x : x); };
  BlockInput cur = load(0);
  int x = 0;
  for (; x + 64 <= even; x += 32) {
    const BlockInput next = load(x + 32);
    YuvBlock32<kSpace, kStream>(cur.y, ChromaTerms<kSpace, kVU>(cur.pairs), out(x));
    cur = next;
  }
  YuvBlock32<kSpace, kStream>(cur.y, ChromaTerms<kSpace, kVU>(cur.pairs), out(x));
  if (x + 32 < even) {
    const BlockInput last = load(even - 32);
    YuvBlock32<kSpace, kStream>(last.y, ChromaTerms<kSpace, kVU>(last.pairs), out(even - 32));
  }
}

// A streaming kernel streams a row whose blocks all land on 32-byte
// boundaries: dst aligned and a width of a multiple of 8 (then the last
// block, moved back to end at width, is aligned too, and there is no odd
// pixel). Other rows, and rows shorter than a block, take the cached kernel.
inline bool StreamsRow(const uint8_t* dst, int width) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(dst);
  return width >= 32 && ((address | 4 * static_cast<uintptr_t>(width)) & 31) == 0;
}

// Bytes reversed within each dword, and 16-bit units swapped within each.
inline __m256i ReverseBytesInDword() {
  return _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                          3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
}
inline __m256i ReversePairsInDword() {
  return _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,  //
                          2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
}

template <int kSpace, bool kMirror, bool kStream = false>
void I420ToRGBARow_AVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int width) {
  if (kStream && !StreamsRow(dst, width)) {
    I420ToRGBARow_AVX2<kSpace, kMirror>(y, u, v, dst, width);
    return;
  }
  const int even = width & ~1;
  if (even < 32) {
    kRowKernels_SSE2.yuv[kSpace][kMirror].i420(y, u, v, dst, width);
    return;
  }
  // Chroma pairs of a 32-pixel block in quad order: lane 0 takes samples
  // 0,1, 4,5, 8,9, 12,13 and lane 1 the others, from a broadcast of 16 bytes
  // (sample 15 - s for s when mirrored).
  const __m256i pick =
      kMirror ? _mm256_setr_epi8(15, 14, 11, 10, 7, 6, 3, 2, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                 13, 12, 9, 8, 5, 4, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1)
              : _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                 2, 3, 6, 7, 10, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i reverseBytes = ReverseBytesInDword();
  YuvRow32<kSpace, false, kMirror, kStream>(width, dst, [=](int x) {
    const __m256i uq = _mm256_shuffle_epi8(Broadcast128(u + x / 2), pick);
    const __m256i vq = _mm256_shuffle_epi8(Broadcast128(v + x / 2), pick);
    return BlockInput{QuadOrderOf<kMirror>(Load(y + x), reverseBytes), _mm256_unpacklo_epi8(uq, vq)};
  });
  if (width & 1) {
    I420RowRef<kSpace, kMirror>(
        y + even, u + even / 2, v + even / 2, kMirror ? dst : dst + 4 * static_cast<ptrdiff_t>(even), 1);
  }
}

// NV12 (kVU false) and NV21 (kVU true).
template <int kSpace, bool kVU, bool kMirror, bool kStream = false>
void NVToRGBARow_AVX2(const uint8_t* y, const uint8_t* c, uint8_t* dst, int width) {
  if (kStream && !StreamsRow(dst, width)) {
    NVToRGBARow_AVX2<kSpace, kVU, kMirror>(y, c, dst, width);
    return;
  }
  const int even = width & ~1;
  if (even < 32) {
    const YuvRowKernels& sse2 = kRowKernels_SSE2.yuv[kSpace][kMirror];
    (kVU ? sse2.nv21 : sse2.nv12)(y, c, dst, width);
    return;
  }
  const __m256i reverseBytes = ReverseBytesInDword();
  // Chroma pairs are reversed as 16-bit units: each pair keeps its byte order.
  const __m256i reversePairs = ReversePairsInDword();
  YuvRow32<kSpace, kVU, kMirror, kStream>(width, dst, [=](int x) {
    return BlockInput{QuadOrderOf<kMirror>(Load(y + x), reverseBytes),
                      QuadOrderOf<kMirror>(Load(c + x), reversePairs)};
  });
  if (width & 1) {
    NVRowRef<kSpace, kVU, kMirror>(y + even, c + even,
                                   kMirror ? dst : dst + 4 * static_cast<ptrdiff_t>(even), 1);
  }
}

// ---- Packed 4:2:2 (YUYV, UYVY) ----------------------------------------------
// A block of 32 pixels is 64 bytes, two loads. One in-lane byte shuffle per
// load gathers each 8-pixel lane's luma into its low quad and its four (U, V)
// pairs into its high quad (both reversed when mirrored, pairs keeping their
// byte order); a 64-bit unpack of the two loads collects the luma quads in
// one register and the chroma quads in another, and one vpermd each puts
// them in quad order. After the unpacks, dword k of a register is dword
// {0, 1, 4, 5, 2, 3, 6, 7}[k] of the block's 32 luma bytes (or 16 pairs);
// quad order takes dwords 0, 2, 4, 6 | 1, 3, 5, 7, and mirrored the reversed
// block's, 7 - that.
template <int kSpace, bool kUYVY, bool kMirror, bool kStream = false>
void Packed422ToRGBARow_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  if (kStream && !StreamsRow(dst, width)) {
    Packed422ToRGBARow_AVX2<kSpace, kUYVY, kMirror>(src, dst, width);
    return;
  }
  const int even = width & ~1;
  if (even < 32) {
    const YuvRowKernels& sse2 = kRowKernels_SSE2.yuv[kSpace][kMirror];
    (kUYVY ? sse2.uyvy : sse2.yuyv)(src, dst, width);
    return;
  }
  // Lane bytes: luma of the lane's pixels 0..7, then its pairs 0..3.
  const __m256i split =
      kUYVY ? (kMirror ? _mm256_setr_epi8(15, 13, 11, 9, 7, 5, 3, 1, 12, 14, 8, 10, 4, 6, 0, 2,  //
                                          15, 13, 11, 9, 7, 5, 3, 1, 12, 14, 8, 10, 4, 6, 0, 2)
                       : _mm256_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14,  //
                                          1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14))
            : (kMirror ? _mm256_setr_epi8(14, 12, 10, 8, 6, 4, 2, 0, 13, 15, 9, 11, 5, 7, 1, 3,  //
                                          14, 12, 10, 8, 6, 4, 2, 0, 13, 15, 9, 11, 5, 7, 1, 3)
                       : _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,  //
                                          0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
  const __m256i quad = Opaque(kMirror ? _mm256_setr_epi32(6, 2, 4, 0, 7, 3, 5, 1)
                                      : _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7));
  YuvRow32<kSpace, false, kMirror, kStream>(width, dst, [=](int x) {
    const uint8_t* p = src + 2 * static_cast<ptrdiff_t>(x);
    const __m256i a = _mm256_shuffle_epi8(Load(p), split);
    const __m256i b = _mm256_shuffle_epi8(Load(p + 32), split);
    return BlockInput{_mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(a, b), quad),
                      _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(a, b), quad)};
  });
  if (width & 1) {
    Packed422RowRef<kSpace, kUYVY, kMirror>(src + 2 * static_cast<ptrdiff_t>(even),
                                       kMirror ? dst : dst + 4 * static_cast<ptrdiff_t>(even), 1);
  }
}

}  // namespace

// ---- Packed formats ----------------------------------------------------------
// Mirrored kernels compute the same block as their forward twins and store
// it at the block's mirrored place, dst + 4 * (width - kBlock - x), with the
// pixel order reversed inside the registers. Where the block is built by a
// byte shuffle, the mirrored twin only uses a reversed shuffle control, so
// the reversal costs nothing. The last block is moved back to end at width.
namespace {

// Where a block of kBlock pixels starting at source pixel x is stored.
template <bool kMirror, int kBlock>
inline uint8_t* BlockDst(uint8_t* dst, int width, int x) {
  return dst + 4 * static_cast<size_t>(kMirror ? width - kBlock - x : x);
}

// Grey: 16 pixels per block from a broadcast of src[x, x + 16); each half of
// the output is one byte shuffle (grey to bytes 0-2 of each pixel, zero to
// byte 3) and an or with alpha. Mirrored, the shuffles pick pixels 15..8
// and 7..0. Shorter runs use the _C kernel.
template <bool kMirror, bool kStream = false>
void GreyToRGBARow_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  if (kStream && !StreamsRow(dst, width)) {
    GreyToRGBARow_AVX2<kMirror>(src, dst, width);
    return;
  }
  if (width < 16) {
    kRowKernels_C.grey[kMirror](src, dst, width);
    return;
  }
  // Pixel p of the first output half: grey byte p, or 15 - p when mirrored.
  const __m256i first =
      kMirror ? _mm256_setr_epi8(15, 15, 15, -1, 14, 14, 14, -1, 13, 13, 13, -1, 12, 12, 12, -1,  //
                                 11, 11, 11, -1, 10, 10, 10, -1, 9, 9, 9, -1, 8, 8, 8, -1)
              : _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1,  //
                                 4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
  // The second half is 8 pixels further, or 8 back.
  const __m256i second = kMirror ? _mm256_sub_epi8(first, _mm256_set1_epi32(0x00080808))
                                 : _mm256_add_epi8(first, _mm256_set1_epi32(0x00080808));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  ForEachBlock<16>(width, [&](int x) {
    const __m256i g = Broadcast128(src + x);
    uint8_t* d = BlockDst<kMirror, 16>(dst, width, x);
    StoreBlock<kStream>(d, _mm256_or_si256(_mm256_shuffle_epi8(g, first), alpha));
    StoreBlock<kStream>(d + 32, _mm256_or_si256(_mm256_shuffle_epi8(g, second), alpha));
  });
}

// RGB24: 16 pixels per block from three 16-byte loads of src[3x, 3x + 48);
// palignr cuts them into four groups of four pixels (12 bytes at the bottom
// of a register), one byte shuffle each spreads a group to RGBA (in reverse
// pixel order when mirrored) and an or adds alpha. Whole frames of this
// format are bound by memory traffic, not arithmetic; measured there,
// contiguous non-overlapping loads and 16-byte stores beat wider, overlapping
// accesses. Runs of 8..15 pixels take 8-pixel blocks from two overlapping
// 16-byte loads (src[3x, 3x + 24)), shorter ones the _C kernel.
template <bool kMirror, bool kStream = false>
void RGBToRGBARow_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  if (kStream && !StreamsRow(dst, width)) {
    RGBToRGBARow_AVX2<kMirror>(src, dst, width);
    return;
  }
  if (width < 8) {
    kRowKernels_C.rgb[kMirror](src, dst, width);
    return;
  }
  const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  if (width < 16) {
    // Forward: lane 0 spreads pixels 0-3 of src[3x, 3x + 16), lane 1 pixels
    // 4-7 of src[3x + 8, 3x + 24). Mirrored, the loads swap lanes and each
    // lane spreads its four pixels last first.
    const __m256i spread8 =
        kMirror ? _mm256_setr_epi8(13, 14, 15, -1, 10, 11, 12, -1, 7, 8, 9, -1, 4, 5, 6, -1,  //
                                   9, 10, 11, -1, 6, 7, 8, -1, 3, 4, 5, -1, 0, 1, 2, -1)
                : _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                   4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    auto block8 = [&](int x) {
      const uint8_t* s = src + 3 * x;
      const __m128i lo = Load128(kMirror ? s + 8 : s), hi = Load128(kMirror ? s : s + 8);
      const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
      Store(BlockDst<kMirror, 8>(dst, width, x),
            _mm256_or_si256(_mm256_shuffle_epi8(v, spread8), alpha));
    };
    block8(0);
    block8(width - 8);
    return;
  }
  const __m128i spread = kMirror ? _mm_setr_epi8(9, 10, 11, -1, 6, 7, 8, -1, 3, 4, 5, -1, 0, 1, 2, -1)
                                 : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha4 = _mm256_castsi256_si128(alpha);
  ForEachBlock<16>(width, [&](int x) {
    const uint8_t* s = src + 3 * static_cast<size_t>(x);
    const __m128i a = Load128(s), b = Load128(s + 16), c = Load128(s + 32);
    const __m128i p0 = _mm_shuffle_epi8(a, spread);
    const __m128i p1 = _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread);
    const __m128i p2 = _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread);
    const __m128i p3 = _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread);
    uint8_t* d = BlockDst<kMirror, 16>(dst, width, x);
    // Group k of four pixels goes to quarter k, or 3 - k when mirrored.
    StoreBlock<kStream>(d + (kMirror ? 48 : 0), _mm_or_si128(p0, alpha4));
    StoreBlock<kStream>(d + (kMirror ? 32 : 16), _mm_or_si128(p1, alpha4));
    StoreBlock<kStream>(d + (kMirror ? 16 : 32), _mm_or_si128(p2, alpha4));
    StoreBlock<kStream>(d + (kMirror ? 0 : 48), _mm_or_si128(p3, alpha4));
  });
}

// RGB565: 16 pixels per block, src[2x, 2x + 32), regrouped by 64-bit quads
// (0,2 | 1,3) so the in-lane interleave of the RG and BA words ends in memory
// order. Mirrored, the words of each quad are reversed first (one in-lane
// byte shuffle) and the quads regrouped as (3,1 | 2,0). Words as in the SSE2
// kernel: RG = ((w >> 8) & 0xF8) | ((w << 5) & 0xFC00), BA = ((w << 3) &
// 0xF8) | 0xFF00. Shorter runs use the SSE2 kernel.
template <bool kMirror, bool kStream = false>
void RGB565ToRGBARow_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  if (kStream && !StreamsRow(dst, width)) {
    RGB565ToRGBARow_AVX2<kMirror>(src, dst, width);
    return;
  }
  if (width < 16) {
    kRowKernels_SSE2.rgb565[kMirror](src, dst, width);
    return;
  }
  const __m256i mr = _mm256_set1_epi16(0x00F8);
  const __m256i mg = _mm256_set1_epi16(static_cast<int16_t>(0xFC00));
  const __m256i alpha = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m256i reverseQuadWords = _mm256_setr_epi8(6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9,  //
                                                    6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9);
  ForEachBlock<16>(width, [&](int x) {
    const __m256i in = Load(src + 2 * static_cast<size_t>(x));
    const __m256i w = kMirror ? _mm256_permute4x64_epi64(_mm256_shuffle_epi8(in, reverseQuadWords), 0x27)
                              : _mm256_permute4x64_epi64(in, 0xD8);
    const __m256i rg = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 8), mr),
                                       _mm256_and_si256(_mm256_slli_epi16(w, 5), mg));
    const __m256i ba = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(w, 3), mr), alpha);
    uint8_t* d = BlockDst<kMirror, 16>(dst, width, x);
    StoreBlock<kStream>(d, _mm256_unpacklo_epi16(rg, ba));
    StoreBlock<kStream>(d + 32, _mm256_unpackhi_epi16(rg, ba));
  });
}

// The forward copy, 32 pixels per block in four 32-byte loads and stores.
// Walks that copy a row at a time (camera RGBA planes, RGBX flips) took
// 1.23-1.35x as long with memcpy for each row (640- and 1280-pixel rows, hot
// source, three rotating outputs). Shorter runs use the _C kernel (memcpy).
void RGBXToRGBARow_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 32) {
    kRowKernels_C.rgbx[0](src, dst, width);
    return;
  }
  ForEachBlock<32>(width, [&](int x) {
    const uint8_t* s = src + 4 * static_cast<size_t>(x);
    uint8_t* d = dst + 4 * static_cast<size_t>(x);
    const __m256i a = Load(s), b = Load(s + 32), c = Load(s + 64), e = Load(s + 96);
    Store(d, a);
    Store(d + 32, b);
    Store(d + 64, c);
    Store(d + 96, e);
  });
}

// Eight pixels per block, src[4x, 4x + 32), reversed by one vpermd. Shorter
// runs use the SSE2 kernel.
void RGBXToRGBAMirrorRow_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 8) {
    kRowKernels_SSE2.rgbx[1](src, dst, width);
    return;
  }
  ForEachBlock<8>(width, [&](int x) {
    Store(BlockDst<true, 8>(dst, width, x), Reverse8x32(Load(src + 4 * static_cast<size_t>(x))));
  });
}

// The cached YUV rows, or their streaming twins.
template <bool kStream>
struct YuvRows_AVX2 {
  template <int kSpace, bool kMirror>
  static constexpr YuvRowKernels Get() {
    return {I420ToRGBARow_AVX2<kSpace, kMirror, kStream>,
            NVToRGBARow_AVX2<kSpace, false, kMirror, kStream>,
            NVToRGBARow_AVX2<kSpace, true, kMirror, kStream>,
            Packed422ToRGBARow_AVX2<kSpace, false, kMirror, kStream>,
            Packed422ToRGBARow_AVX2<kSpace, true, kMirror, kStream>};
  }
};

}  // namespace

// SSE2's streaming stores already run at memory speed: the streamed rows are
// SSE2's.
const RowKernels kRowKernels_AVX2 = {
    {GreyToRGBARow_AVX2<false>, GreyToRGBARow_AVX2<true>},
    {RGBToRGBARow_AVX2<false>, RGBToRGBARow_AVX2<true>},
    {RGB565ToRGBARow_AVX2<false>, RGB565ToRGBARow_AVX2<true>},
    {RGBXToRGBARow_AVX2, RGBXToRGBAMirrorRow_AVX2},
    {nullptr, nullptr},
    {GreyToRGBARow_AVX2<false, true>, GreyToRGBARow_AVX2<true, true>},
    {RGBToRGBARow_AVX2<false, true>, RGBToRGBARow_AVX2<true, true>},
    {RGB565ToRGBARow_AVX2<false, true>, RGB565ToRGBARow_AVX2<true, true>},
    YuvRowTable<YuvRows_AVX2<false>>(),
    YuvRowTable<YuvRows_AVX2<true>>(),
};

}  // namespace vantrel
