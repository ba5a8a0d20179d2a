// AVX-512 row kernels (F, BW and VBMI), bit-exact with row_common.cc: the
// YUV rows and their streaming twins (but I420's, see YuvRows_AVX512), and
// the RGB565 and RGB24 rows. Every other row comes from the AVX2 table.
//
// The arithmetic is the AVX2 kernels' (yuv_form16.h, "The SIMD kernels' 16-bit
// arithmetic", form AVX2) on 64 pixels at a time: luma pairs (Y[2k], Y[2k+1])
// and chroma pairs share 16-bit lanes, pmaddubsw gives the even and odd
// pixels' luma terms and the chroma terms, and each channel is the high byte
// of sat(2 sat(A + C)). VBMI's two-table byte permute (vpermt2b) does the
// rest in one instruction each:
// - the input: 128 packed 4:2:2 bytes to 64 luma bytes and to 32 chroma
//   pairs in the same lanes, or 32 U and 32 V bytes to pairs (NV12 and NV21
//   rows are already in that form);
// - the merge: the even and odd pixels' high bytes of a channel, placed so
//   that the in-lane unpacks interleaving R, G, B and alpha end in memory
//   order. Mirrored, the merge takes the block's pixels right to left, so the
//   mirror costs nothing.
//
// Over-reads: none. A block reads its own 64 pixels' bytes (I420's chroma
// with 32-byte masked loads); the last block of a row is moved back to end
// at the row's last even pixel, an odd last pixel goes through the _C kernel,
// and rows of fewer than 64 even pixels through the AVX2 kernel.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/block_loop.h"
#include "convert/row.h"
#include "convert/yuv_form16.h"

namespace vantrel {
namespace {

template <int kSpace>
constexpr const YuvForm16& kForm = kYuvForm16<YuvIsa::kAVX2, kSpace>;

using Index = std::array<uint8_t, 64>;

// vpermt2b index: byte b of the result is byte i[b] of the first table (i <
// 64) or byte i[b] - 64 of the second.
inline __m512i LoadIndex(const Index& i) { return _mm512_loadu_si512(i.data()); }

// Lane j of the gather is pair j of the block, the pair at source byte 4j:
// its luma bytes (Y[2j], Y[2j+1]), or its (U, V).
constexpr Index GatherIndex(bool uyvy, bool luma) {
  const int first = luma == uyvy ? 1 : 0;  // YUYV: Y0 U Y1 V; UYVY: U Y0 V Y1
  Index i{};
  for (int j = 0; j < 32; ++j) {
    i[2 * j] = static_cast<uint8_t>(4 * j + first);
    i[2 * j + 1] = static_cast<uint8_t>(4 * j + first + 2);
  }
  return i;
}

// The merge of a channel's even-pixel words (first table) and odd-pixel
// words (second). After it the unpacks store quarter q of 128-bit lane L at
// pixels 16q + 4L + t, t = 0..3, from byte 16L + 4q + t; pixel n of the block
// is the high byte of word n / 2 in the even or the odd table. Mirrored,
// output pixel n is source pixel 63 - n.
constexpr Index MergeIndex(bool mirror) {
  Index i{};
  for (int b = 0; b < 64; ++b) {
    const int lane = b / 16, q = b % 16 / 4, t = b % 4;
    const int n = mirror ? 63 - (16 * q + 4 * lane + t) : 16 * q + 4 * lane + t;
    i[b] = static_cast<uint8_t>(n % 2 == 0 ? n + 1 : 64 + n);
  }
  return i;
}

// U bytes 0-31 (first table) and V bytes 0-31 (second) to pairs (U[j], V[j]).
constexpr Index InterleaveIndex() {
  Index i{};
  for (int j = 0; j < 32; ++j) {
    i[2 * j] = static_cast<uint8_t>(j);
    i[2 * j + 1] = static_cast<uint8_t>(64 + j);
  }
  return i;
}

constexpr Index kInterleave = InterleaveIndex();
constexpr Index kGather[2][2] = {{GatherIndex(false, false), GatherIndex(false, true)},
                                 {GatherIndex(true, false), GatherIndex(true, true)}};
constexpr Index kMerge[2] = {MergeIndex(false), MergeIndex(true)};

// One chroma term of 32 chroma pairs: `pairs` as loaded, (U, V) or, when
// kVU, (V, U); `de` = pairs ^ 0x80 (MaddubsTerm).
template <int kSpace, int kTerm, bool kVU>
inline __m512i Term(__m512i pairs, __m512i de) {
  constexpr YuvHalfTerm t = kForm<kSpace>.Term(kTerm);
  static_assert(FitsMaddubs(t), "pmaddubsw form");
  constexpr MaddubsTerm m = MakeMaddubsTerm(t, kVU);
  __m512i s = _mm512_set1_epi16(static_cast<int16_t>(m.bias));
  if (m.coef != 0) {
    const __m512i p = _mm512_maddubs_epi16(_mm512_set1_epi16(static_cast<int16_t>(m.coef)), de);
    s = m.subtract ? _mm512_sub_epi16(s, p) : _mm512_add_epi16(s, p);
  }
  if (m.lowHalf) {
    s = _mm512_add_epi16(s, _mm512_and_si512(_mm512_srli_epi16(pairs, 1), _mm512_set1_epi16(0x7F)));
  }
  if (m.highHalf) s = _mm512_add_epi16(s, _mm512_srli_epi16(pairs, 9));
  return s;
}

// A block's 64-byte store: cached, or streamed (dst aligned to 64).
template <bool kStream>
inline void StoreBlock(uint8_t* dst, __m512i v) {
  if (kStream) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(dst), v);
  } else {
    _mm512_storeu_si512(dst, v);
  }
}

// A block's luma bytes and chroma pairs, word j of each pixel pair j's.
struct BlockInput {
  __m512i y, pairs;
};

// Rows whose blocks the streaming twins stream: every block lands on a
// 64-byte boundary, as dst and width * 4 do (then the last block, moved back
// to end at width, is aligned too, and there is no odd pixel). Kernels hand
// rows of fewer than 64 even pixels, and streamed rows off those
// boundaries, to AVX2's (which streams on 32-byte boundaries).
template <bool kStream>
inline bool TakesAvx2Row(const uint8_t* dst, int width) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(dst);
  return (width & ~1) < 64 ||
         (kStream && ((address | 4 * static_cast<uintptr_t>(width)) & 63) != 0);
}

template <bool kStream>
inline const YuvRowKernels& Avx2Rows(int space, bool mirror) {
  return YuvRowsOf(kRowKernels_AVX2, kStream)[space][mirror];
}

// Converts the row's even pixels in blocks of 64 (ForEachBlock); block x
// goes to dst + 4x, or dst + 4(width - 64 - x) when mirrored.
template <int kSpace, bool kVU, bool kMirror, bool kStream, typename LoadBlock>
__attribute__((always_inline)) inline void YuvRow64(int width, uint8_t* dst, LoadBlock load) {
  constexpr YuvForm16 f = kForm<kSpace>;
  static_assert(f.gainHalf <= 255, "luma coefficient byte");
  const __m512i merge = LoadIndex(kMerge[kMirror]);
  const __m512i signBit = _mm512_set1_epi8(static_cast<char>(0x80));
  const __m512i alpha = _mm512_set1_epi8(-1);
  // One channel: the even and odd pixels' sums, doubled with saturation,
  // their high bytes merged and made unsigned.
  auto channel = [&](__m512i evenSum, __m512i oddSum) {
    evenSum = _mm512_adds_epi16(evenSum, evenSum);
    oddSum = _mm512_adds_epi16(oddSum, oddSum);
    return _mm512_xor_si512(_mm512_permutex2var_epi8(evenSum, merge, oddSum), signBit);
  };
  ForEachBlock<64>(width & ~1, [&](int x) {
    const BlockInput in = load(x);
    __m512i y = in.y;
    if (f.floor > 0) y = _mm512_max_epu8(y, _mm512_set1_epi8(static_cast<char>(f.floor)));
    // Signed Y' - 128, then the even and odd pixels' A.
    const __m512i ys = _mm512_xor_si512(y, signBit);
    const __m512i ae = _mm512_maddubs_epi16(_mm512_set1_epi16(f.gainHalf), ys);
    const __m512i ao =
        _mm512_maddubs_epi16(_mm512_set1_epi16(static_cast<int16_t>(f.gainHalf << 8)), ys);
    const __m512i de = _mm512_xor_si512(in.pairs, signBit);
    const __m512i cr = Term<kSpace, kTermR, kVU>(in.pairs, de);
    const __m512i cg = Term<kSpace, kTermG, kVU>(in.pairs, de);
    const __m512i cb1 = Term<kSpace, kTermB1, kVU>(in.pairs, de);
    const __m512i r = channel(_mm512_adds_epi16(ae, cr), _mm512_adds_epi16(ao, cr));
    const __m512i g = channel(_mm512_adds_epi16(ae, cg), _mm512_adds_epi16(ao, cg));
    __m512i be = _mm512_adds_epi16(ae, cb1), bo = _mm512_adds_epi16(ao, cb1);
    if (f.splitB) {
      const __m512i cb2 = f.SameB() ? cb1 : Term<kSpace, kTermB2, kVU>(in.pairs, de);
      be = _mm512_adds_epi16(be, cb2);
      bo = _mm512_adds_epi16(bo, cb2);
    }
    const __m512i bl = channel(be, bo);
    const __m512i rg0 = _mm512_unpacklo_epi8(r, g), rg1 = _mm512_unpackhi_epi8(r, g);
    const __m512i ba0 = _mm512_unpacklo_epi8(bl, alpha), ba1 = _mm512_unpackhi_epi8(bl, alpha);
    uint8_t* d = dst + 4 * static_cast<ptrdiff_t>(kMirror ? width - 64 - x : x);
    StoreBlock<kStream>(d, _mm512_unpacklo_epi16(rg0, ba0));
    StoreBlock<kStream>(d + 64, _mm512_unpackhi_epi16(rg0, ba0));
    StoreBlock<kStream>(d + 128, _mm512_unpacklo_epi16(rg1, ba1));
    StoreBlock<kStream>(d + 192, _mm512_unpackhi_epi16(rg1, ba1));
  });
}

// Where an odd last pixel goes.
template <bool kMirror>
inline uint8_t* OddPixelDst(uint8_t* dst, int width) {
  return kMirror ? dst : dst + 4 * static_cast<ptrdiff_t>(width & ~1);
}

// I420: 32 U and 32 V bytes, one masked load each (the mask keeps the load
// inside the row), interleaved into pairs by one vpermt2b.
template <int kSpace, bool kMirror>
void I420ToRGBARow_AVX512(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                          int width) {
  if (TakesAvx2Row<false>(dst, width)) {
    Avx2Rows<false>(kSpace, kMirror).i420(y, u, v, dst, width);
    return;
  }
  const __m512i interleave = LoadIndex(kInterleave);
  constexpr __mmask64 k32 = 0xFFFFFFFF;
  YuvRow64<kSpace, false, kMirror, false>(width, dst, [&](int x) {
    const __m512i us = _mm512_maskz_loadu_epi8(k32, u + x / 2);
    const __m512i vs = _mm512_maskz_loadu_epi8(k32, v + x / 2);
    return BlockInput{_mm512_loadu_si512(y + x), _mm512_permutex2var_epi8(us, interleave, vs)};
  });
  const int even = width & ~1;
  if (width & 1) {
    I420RowRef<kSpace, kMirror>(y + even, u + even / 2, v + even / 2,
                                OddPixelDst<kMirror>(dst, width), 1);
  }
}

// NV12 (kVU false) and NV21 (kVU true): luma and pairs as loaded.
template <int kSpace, bool kVU, bool kMirror, bool kStream>
void NVToRGBARow_AVX512(const uint8_t* y, const uint8_t* c, uint8_t* dst, int width) {
  if (TakesAvx2Row<kStream>(dst, width)) {
    const YuvRowKernels& avx2 = Avx2Rows<kStream>(kSpace, kMirror);
    (kVU ? avx2.nv21 : avx2.nv12)(y, c, dst, width);
    return;
  }
  YuvRow64<kSpace, kVU, kMirror, kStream>(width, dst, [&](int x) {
    return BlockInput{_mm512_loadu_si512(y + x), _mm512_loadu_si512(c + x)};
  });
  const int even = width & ~1;
  if (width & 1) {
    NVRowRef<kSpace, kVU, kMirror>(y + even, c + even, OddPixelDst<kMirror>(dst, width), 1);
  }
}

// Packed 4:2:2: two loads, gathered by vpermt2b.
template <int kSpace, bool kUYVY, bool kMirror, bool kStream>
void Packed422ToRGBARow_AVX512(const uint8_t* src, uint8_t* dst, int width) {
  if (TakesAvx2Row<kStream>(dst, width)) {
    const YuvRowKernels& avx2 = Avx2Rows<kStream>(kSpace, kMirror);
    (kUYVY ? avx2.uyvy : avx2.yuyv)(src, dst, width);
    return;
  }
  const __m512i gatherY = LoadIndex(kGather[kUYVY][1]), gatherC = LoadIndex(kGather[kUYVY][0]);
  YuvRow64<kSpace, false, kMirror, kStream>(width, dst, [&](int x) {
    const uint8_t* p = src + 2 * static_cast<ptrdiff_t>(x);
    const __m512i a = _mm512_loadu_si512(p), b = _mm512_loadu_si512(p + 64);
    return BlockInput{_mm512_permutex2var_epi8(a, gatherY, b),
                      _mm512_permutex2var_epi8(a, gatherC, b)};
  });
  const int even = width & ~1;
  if (width & 1) {
    Packed422RowRef<kSpace, kUYVY, kMirror>(src + 2 * static_cast<ptrdiff_t>(even),
                                            OddPixelDst<kMirror>(dst, width), 1);
  }
}

// ---- RGB565 ------------------------------------------------------------------
// 32 pixels per block from 64 bytes, words as in the AVX2 kernel: RG =
// ((w >> 8) & 0xF8) | ((w >> 5) << 10), BA = ((w << 3) & 0xF8) | 0xFF00,
// each or-and one vpternlog. One vpermw puts the words where the in-lane
// unpack of RG and BA leaves the pixels in memory order, or in reverse order
// when mirrored, so the mirrored row costs what the forward one does. Rows
// of fewer than 32 pixels take the AVX2 kernel.

// Word 8L + k of the block (lane L) is pixel 4L + k for k < 4 and 16 + 4L +
// k - 4 after; mirrored, pixel 31 - that.
constexpr std::array<uint16_t, 32> Rgb565WordIndex(bool mirror) {
  std::array<uint16_t, 32> i{};
  for (int p = 0; p < 32; ++p) {
    const int lane = p / 8, k = p % 8;
    const int n = k < 4 ? 4 * lane + k : 16 + 4 * lane + k - 4;
    i[p] = static_cast<uint16_t>(mirror ? 31 - n : n);
  }
  return i;
}
constexpr std::array<uint16_t, 32> kRgb565Words[2] = {Rgb565WordIndex(false),
                                                     Rgb565WordIndex(true)};

// vpternlog truth tables over (a, b, c).
constexpr int kAAndBOrC = 0xEA;   // (a & b) | c
constexpr int kAAndCOrB = 0xEC;   // (a & c) | b

template <bool kMirror>
void RGB565ToRGBARow_AVX512(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 32) {
    kRowKernels_AVX2.rgb565[kMirror](src, dst, width);
    return;
  }
  const __m512i order = _mm512_loadu_si512(kRgb565Words[kMirror].data());
  const __m512i byteTop5 = _mm512_set1_epi16(0x00F8);  // a low byte's top five bits
  const __m512i alpha = _mm512_set1_epi16(static_cast<int16_t>(0xFF00));
  ForEachBlock<32>(width, [&](int x) {
    const __m512i in = _mm512_loadu_si512(src + 2 * static_cast<ptrdiff_t>(x));
    const __m512i w = _mm512_permutexvar_epi16(order, in);
    const __m512i g = _mm512_slli_epi16(_mm512_srli_epi16(w, 5), 10);
    const __m512i rg = _mm512_ternarylogic_epi32(_mm512_srli_epi16(w, 8), g, byteTop5, kAAndCOrB);
    const __m512i ba =
        _mm512_ternarylogic_epi32(_mm512_slli_epi16(w, 3), byteTop5, alpha, kAAndBOrC);
    uint8_t* d = dst + 4 * static_cast<ptrdiff_t>(kMirror ? width - 32 - x : x);
    _mm512_storeu_si512(d, _mm512_unpacklo_epi16(rg, ba));
    _mm512_storeu_si512(d + 64, _mm512_unpackhi_epi16(rg, ba));
  });
}

// ---- RGB24 -------------------------------------------------------------------
// 64 pixels per block from three 64-byte loads (192 bytes, the block's own):
// output k of four (16 pixels) is one vpermt2b of the two loads that hold
// its 48 bytes, ors alpha in, and is one 64-byte store. Mirrored, the same
// with the pixels picked last first and the outputs stored in reverse
// order. Rows of fewer than 64 pixels take the AVX2 kernel.

// Output k's index: its pixel j is source pixel 16 * group + j of the block
// (15 - j when mirrored, where group = 3 - k), byte c < 3 of it at 4j + c,
// counted from the first of the two loads that hold the group (loads 0 and
// 1 for groups 0 and 1, loads 1 and 2 for groups 2 and 3). The alpha byte
// takes any byte; the or sets it.
constexpr Index RgbIndex(int k, bool mirror) {
  Index i{};
  const int group = mirror ? 3 - k : k;  // the 16 source pixels of output k
  const int base = group < 2 ? 0 : 64;    // first byte of its pair of loads
  for (int j = 0; j < 16; ++j) {
    const int pixel = 16 * group + (mirror ? 15 - j : j);
    for (int c = 0; c < 3; ++c) i[4 * j + c] = static_cast<uint8_t>(3 * pixel + c - base);
  }
  return i;
}
constexpr Index kRgbIndex[2][4] = {
    {RgbIndex(0, false), RgbIndex(1, false), RgbIndex(2, false), RgbIndex(3, false)},
    {RgbIndex(0, true), RgbIndex(1, true), RgbIndex(2, true), RgbIndex(3, true)}};

template <bool kMirror>
void RGBToRGBARow_AVX512(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 64) {
    kRowKernels_AVX2.rgb[kMirror](src, dst, width);
    return;
  }
  const __m512i alpha = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
  __m512i idx[4];
  for (int k = 0; k < 4; ++k) idx[k] = LoadIndex(kRgbIndex[kMirror][k]);
  ForEachBlock<64>(width, [&](int x) {
    const uint8_t* s = src + 3 * static_cast<ptrdiff_t>(x);
    const __m512i a = _mm512_loadu_si512(s), b = _mm512_loadu_si512(s + 64),
                  c = _mm512_loadu_si512(s + 128);
    uint8_t* d = dst + 4 * static_cast<ptrdiff_t>(kMirror ? width - 64 - x : x);
    // Group by group, so that a mirrored row's stores descend as its blocks do.
    for (int group = 0; group < 4; ++group) {
      const int k = kMirror ? 3 - group : group;
      const __m512i v = group < 2 ? _mm512_permutex2var_epi8(a, idx[k], b)
                                  : _mm512_permutex2var_epi8(b, idx[k], c);
      _mm512_storeu_si512(d + 64 * k, _mm512_or_si512(v, alpha));
    }
  });
}

// The cached YUV rows or their streaming twins. The streamed I420 rows are
// AVX2's: this file's, fed from three planes, took 1.0-1.45x AVX2's streamed
// rows over 1920x1080 and 1280x720 frames, and whether the forward or the
// mirrored one was slow changed from build to build as the code moved
// (single flips at 1.25-1.5x flags 0, or flags 0 itself slow). AVX2's kept
// their times in every build measured, as this file's NV21 row did.
template <bool kStream>
struct YuvRows_AVX512 {
  template <int kSpace, bool kMirror>
  static constexpr YuvRowKernels Get() {
    return {kStream ? nullptr : I420ToRGBARow_AVX512<kSpace, kMirror>,
            NVToRGBARow_AVX512<kSpace, false, kMirror, kStream>,
            NVToRGBARow_AVX512<kSpace, true, kMirror, kStream>,
            Packed422ToRGBARow_AVX512<kSpace, false, kMirror, kStream>,
            Packed422ToRGBARow_AVX512<kSpace, true, kMirror, kStream>};
  }
};

}  // namespace

const RowKernels kRowKernels_AVX512 = {
    {nullptr, nullptr}, {RGBToRGBARow_AVX512<false>, RGBToRGBARow_AVX512<true>},
    {RGB565ToRGBARow_AVX512<false>, RGB565ToRGBARow_AVX512<true>}, {nullptr, nullptr},
    {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr},
    YuvRowTable<YuvRows_AVX512<false>>(), YuvRowTable<YuvRows_AVX512<true>>(),
};

}  // namespace vantrel
