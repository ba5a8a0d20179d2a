// The 16-bit forms of the YUV formula (convert/yuv_formula.h) that the SIMD
// row kernels compute, with their ranges proved at compile time. Only the ISA
// files and the kernel tests include this.
#ifndef VANTREL_CONVERT_YUV_FORM16_H_
#define VANTREL_CONVERT_YUV_FORM16_H_

#include <cstdint>
#include <initializer_list>

#include "convert/yuv_formula.h"

namespace vantrel {

// ---------------------------------------------------------------------------
// The SIMD kernels' 16-bit arithmetic
//
// With y = max(Y, floor) - floor, d = U - 128 and e = V - 128, a channel is
// clamp((S + 128) >> 8) for a sum S = gain*y + (chroma part) of about 18 bits,
// e.g. S = 298y + 516d for BT.601 B. Three steps bring it into 16-bit lanes:
//
// 1. Halve. gain*y is even (298, 256), so nothing is lost by halving first:
//      (S + 128) >> 8 = W >> 7,   W = (gain/2)*y + H + 64,
//    where H = floor(chroma part / 2) is exact term by term: floor(c*x / 2) =
//    floor(c/2)*x, plus floor(x/2) when c is odd (no channel has two odd
//    chroma coefficients, so the halves of its terms add up exactly), and
//    floor(d/2) = (U >> 1) - 64. BT.601 limited: W spans [-32960, 68441]
//    (B's extremes).
//
// 2. Saturate. Only W in [0, 32767] matters: below it the channel is 0, from
//    32768 on it is 255. A kernel carries W - o in signed 16-bit lanes as a
//    luma term A plus chroma terms C; int16 saturation keeps every value on
//    its side of the window [-o, 32767 - o], so one saturating add of two
//    terms that each fit int16 is exact.
//      x86 (SSE2, AVX2, AVX-512): o = 16384, window [-16384, 16383];
//      NEON:             o = 64,    window [-64, 32703].
//    With A = (gain/2)*y + L for the kernel's luma bias L, the chroma terms
//    are C = H + K with K = 64 - o - L.
//
// 3. Split B. B's term does not fit where bu/2 * 127 is near 32767 (258d
//    alone spans 65790), so it is added as two terms B1 + B2 = H + K,
//    B1 = (floor(bu/2)/2)*d + floor(K/2), one saturating add after the other.
//    That equals one saturating add of the sum as long as the first add
//    saturates only where B2 has B1's sign: saturating needs B1 > 32767 -
//    max A (or B1 < -32768 - min A), and that margin exceeds |B2 - B1| (at
//    most 64). When B1 = B2 the kernels form the term once and add it twice.
//
// Then the channel byte: x86 doubles once more with saturation, whose high
// byte is clamp(floor((W - o) / 128), -128, 127), and flips its sign bit;
// NEON's vqrshrun #7 gives clamp((W - 64 + 64) >> 7) directly.
//
// The luma term is the kernel's own trick, from Y' = max(Y, floor):
//   SSE2, limited: pmullw of the word Y' | 27 << 8 by 149. 149 * 27 = 4023 =
//         183 (mod 256), so the high byte adds 183 * 256 = 46848 (mod 65536),
//         and 149Y' + 46848 = 149y + 2384 + 46848 = 149y + 49232 = 149y -
//         16304 (mod 65536); 149y - 16304 lies in int16, so the wrap is the
//         value: L = -16304.
//   SSE2, full: Y ^ 0x80 in the high byte of a word is 256(Y - 128); an
//         arithmetic shift right by 1 makes it 128Y - 16384: L = -16384.
//   AVX2: pmaddubsw of gain/2 by Y' ^ 0x80 (signed Y' - 128): L = (gain/2) *
//         (floor - 128), -16688 limited, -16384 full. The AVX-512 rows use
//         this form (YuvIsa::kAVX2) unchanged.
//   NEON: vmlal_u8 of Y' - floor by gain/2 onto -b: L = -b. b must keep
//         A <= 32767 and R's term <= 32767; limited ranges take the largest
//         b that R's term allows, leaving B's split the widest margin; full
//         range takes 0, so that B's term fits one add.
//
// The ranges each form reaches over every Y, U, V are in kYuvForm16Ranges
// below, checked against MakeYuvForm16 at compile time; YuvForm16Fits checks
// the bounds of steps 1-3, and tests/kernel_test.cc (YuvArithmetic) every
// row over all (Y, U, V). The B terms there, with d = U - 128:
//   601 limited  B1 = B2 = 129d + K/2 (split, one term added twice)
//   601 full     227d + K, one add
//   709 limited  B1 = 135d + floor(K/2), B2 = B1 + floor(d/2) + (K odd)
//   709 full     237d + floor(d/2) + K, one add

// A halved chroma term, as the kernels form it:
//   cd*d + ce*e + (halfD ? floor(d/2) : 0) + (halfE ? floor(e/2) : 0) + k.
struct YuvHalfTerm {
  int32_t cd, ce;
  bool halfD, halfE;
  int32_t k;

  constexpr bool operator==(const YuvHalfTerm& o) const {
    return cd == o.cd && ce == o.ce && halfD == o.halfD && halfE == o.halfE && k == o.k;
  }
  constexpr int32_t At(int32_t d, int32_t e) const {
    return cd * d + ce * e + (halfD ? FloorDiv2(d) : 0) + (halfE ? FloorDiv2(e) : 0) + k;
  }
  // Each part is monotonic in d and in e, so the extremes lie at the corners.
  constexpr int32_t Min() const { return Corner(false); }
  constexpr int32_t Max() const { return Corner(true); }
  static constexpr int32_t FloorDiv2(int32_t x) { return x >= 0 ? x / 2 : -((1 - x) / 2); }

 private:
  constexpr int32_t Corner(bool high) const {
    int32_t best = At(-128, -128);
    for (int32_t d : {-128, 127}) {
      for (int32_t e : {-128, 127}) {
        const int32_t v = At(d, e);
        if (high ? v > best : v < best) best = v;
      }
    }
    return best;
  }
};

enum class YuvIsa { kSSE2, kAVX2, kNEON };

// One kernel family's form for one colour space: A = gainHalf*y + lumaBias,
// chroma terms r, g and b; b is added as b1 then b2 when splitB, else b1 = b.
struct YuvForm16 {
  int32_t gainHalf, floor;
  int32_t lumaBias;
  int32_t window;  // o
  YuvHalfTerm r, g, b, b1, b2;
  bool splitB;

  // A kernel's terms by index, for templates.
  constexpr YuvHalfTerm Term(int i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b1 : b2; }
  // B's two adds use one term.
  constexpr bool SameB() const { return !splitB || b1 == b2; }
};
enum YuvTermIndex { kTermR = 0, kTermG = 1, kTermB1 = 2, kTermB2 = 3 };

// The SSE2 luma trick's high byte for the limited ranges (gain 298).
constexpr int32_t kSse2LumaHigh = 27;
// NEON's b, per colour space.
constexpr int32_t kNeonLumaBias[kYuvColorSpaceCount] = {6796, 0, 3621, 0};

constexpr int32_t Wrap16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF));
}

constexpr YuvForm16 MakeYuvForm16(YuvIsa isa, YuvColorSpace space) {
  const YuvCoefficients c = kYuvCoefficients[static_cast<int>(space)];
  const int32_t gh = c.gain / 2;
  int32_t lumaBias = 0;
  switch (isa) {
    case YuvIsa::kSSE2:
      lumaBias = c.floor > 0 ? Wrap16(gh * (c.floor + 256 * kSse2LumaHigh)) : -128 * gh;
      break;
    case YuvIsa::kAVX2: lumaBias = gh * (c.floor - 128); break;
    case YuvIsa::kNEON: lumaBias = -kNeonLumaBias[static_cast<int>(space)]; break;
  }
  const int32_t window = isa == YuvIsa::kNEON ? 64 : 16384;
  const int32_t k = 64 - window - lumaBias;
  auto half = YuvHalfTerm::FloorDiv2;
  YuvForm16 f{gh, c.floor, lumaBias, window, {}, {}, {}, {}, {}, false};
  f.r = {0, half(c.rv), false, (c.rv & 1) != 0, k};
  f.g = {half(-c.gu), half(-c.gv), (c.gu & 1) != 0, (c.gv & 1) != 0, k};
  f.b = {half(c.bu), 0, (c.bu & 1) != 0, false, k};
  f.b1 = f.b;
  if (f.b.Min() < INT16_MIN || f.b.Max() > INT16_MAX) {
    f.splitB = true;
    f.b1 = {half(c.bu) / 2, 0, false, false, half(k)};
    f.b2 = {half(c.bu) / 2, 0, (c.bu & 1) != 0, false, k - half(k)};
  }
  return f;
}

// The conditions of steps 1-3 for one form.
constexpr bool YuvForm16Fits(const YuvForm16& f) {
  auto fits = [](int32_t lo, int32_t hi) { return lo >= INT16_MIN && hi <= INT16_MAX; };
  const int32_t aMin = f.lumaBias, aMax = f.gainHalf * (255 - f.floor) + f.lumaBias;
  bool ok = fits(aMin, aMax) && !(f.g.halfD && f.g.halfE);
  for (const YuvHalfTerm& t : {f.r, f.g, f.b1}) ok = ok && fits(t.Min(), t.Max());
  if (f.splitB) {
    int32_t spread = 0;
    for (int32_t d = -128; d < 128; ++d) {
      ok = ok && f.b1.At(d, 0) + f.b2.At(d, 0) == f.b.At(d, 0);
      const int32_t diff = f.b2.At(d, 0) - f.b1.At(d, 0);
      spread = diff > spread ? diff : (-diff > spread ? -diff : spread);
    }
    ok = ok && fits(f.b2.Min(), f.b2.Max()) && INT16_MAX - aMax > spread &&
         aMin - INT16_MIN > spread;
  }
  return ok;
}

template <YuvIsa kIsa, int kSpace>
constexpr YuvForm16 kYuvForm16 = MakeYuvForm16(kIsa, static_cast<YuvColorSpace>(kSpace));

// A halved chroma term as the pmaddubsw kernels (AVX2, AVX-512) form it from
// 16-bit lanes of chroma pairs, (U, V) or, when `vu`, (V, U):
//   bias -/+ pmaddubsw(coef, pairs ^ 0x80)  (subtract when a coefficient is
//   negative), + ((pairs >> 1) & 0x7F) when lowHalf, + (pairs >> 9) when
//   highHalf,
// coef holding the coefficient bytes in the pairs' byte order. floor(x/2) =
// (X >> 1) - 64 for each half used, so bias is k less 64 per half.
struct MaddubsTerm {
  int32_t bias, coef;
  bool subtract, lowHalf, highHalf;
};

// pmaddubsw takes one sign per term and coefficient bytes, and its pair sum
// must not saturate.
constexpr bool FitsMaddubs(const YuvHalfTerm& t) {
  const int32_t cd = t.cd < 0 ? -t.cd : t.cd, ce = t.ce < 0 ? -t.ce : t.ce;
  return t.cd * t.ce >= 0 && cd <= 255 && ce <= 255 && 128 * (cd + ce) <= INT16_MAX;
}

constexpr MaddubsTerm MakeMaddubsTerm(const YuvHalfTerm& t, bool vu) {
  const int32_t cd = t.cd < 0 ? -t.cd : t.cd, ce = t.ce < 0 ? -t.ce : t.ce;
  return {t.k - 64 * (int{t.halfD} + int{t.halfE}), vu ? (ce | cd << 8) : (cd | ce << 8),
          t.cd < 0 || t.ce < 0, vu ? t.halfE : t.halfD, vu ? t.halfD : t.halfE};
}

constexpr YuvIsa kYuvIsas[] = {YuvIsa::kSSE2, YuvIsa::kAVX2, YuvIsa::kNEON};

constexpr bool AllYuvForm16Fit() {
  for (YuvIsa isa : kYuvIsas) {
    for (int s = 0; s < kYuvColorSpaceCount; ++s) {
      if (!YuvForm16Fits(MakeYuvForm16(isa, static_cast<YuvColorSpace>(s)))) return false;
    }
  }
  return true;
}
static_assert(AllYuvForm16Fit(), "every ISA's form of every colour space fits 16-bit lanes");

// What each form reaches, inclusive, over every Y, U, V: the luma bias L,
// the luma term A, the chroma constant K, the R, G and B terms (B's second
// term only where B is split).
struct YuvForm16Range {
  YuvIsa isa;
  YuvColorSpace space;
  int32_t lumaBias, aMin, aMax, k, rMin, rMax, gMin, gMax;
  bool splitB;
  int32_t b1Min, b1Max, b2Min, b2Max;
};
constexpr YuvForm16Range kYuvForm16Ranges[] = {
    // ISA, space, L, A, K, R term, G term, split, B1 term, B2 term
    {YuvIsa::kSSE2, YuvColorSpace::kBt601Limited, -16304, -16304, 19307, -16, -26192, 25955,
     -19574, 19696, true, -16520, 16375, -16520, 16375},
    {YuvIsa::kSSE2, YuvColorSpace::kBt601Full, -16384, -16384, 16256, 64, -22912, 22860, -17145,
     17408, false, -28992, 28893, 0, 0},
    {YuvIsa::kSSE2, YuvColorSpace::kBt709Limited, -16304, -16304, 19307, -16, -29392, 29130,
     -12145, 12208, true, -17288, 17137, -17352, 17200},
    {YuvIsa::kSSE2, YuvColorSpace::kBt709Full, -16384, -16384, 16256, 64, -25728, 25654, -10604,
     10816, false, -30336, 30226, 0, 0},
    {YuvIsa::kAVX2, YuvColorSpace::kBt601Limited, -16688, -16688, 18923, 368, -25808, 26339,
     -19190, 20080, true, -16328, 16567, -16328, 16567},
    {YuvIsa::kAVX2, YuvColorSpace::kBt601Full, -16384, -16384, 16256, 64, -22912, 22860, -17145,
     17408, false, -28992, 28893, 0, 0},
    {YuvIsa::kAVX2, YuvColorSpace::kBt709Limited, -16688, -16688, 18923, 368, -29008, 29514,
     -11761, 12592, true, -17096, 17329, -17160, 17392},
    {YuvIsa::kAVX2, YuvColorSpace::kBt709Full, -16384, -16384, 16256, 64, -25728, 25654, -10604,
     10816, false, -30336, 30226, 0, 0},
    {YuvIsa::kNEON, YuvColorSpace::kBt601Limited, -6796, -6796, 28815, 6796, -19380, 32767,
     -12762, 26508, true, -13114, 19781, -13114, 19781},
    {YuvIsa::kNEON, YuvColorSpace::kBt601Full, 0, 0, 32640, 0, -22976, 22796, -17209, 17344,
     false, -29056, 28829, 0, 0},
    {YuvIsa::kNEON, YuvColorSpace::kBt709Limited, -3621, -3621, 31990, 3621, -25755, 32767, -8508,
     15845, true, -15470, 18955, -15533, 19019},
    {YuvIsa::kNEON, YuvColorSpace::kBt709Full, 0, 0, 32640, 0, -25792, 25590, -10668, 10752,
     false, -30400, 30162, 0, 0},
};

constexpr bool MatchesForm(const YuvForm16Range& r) {
  const YuvForm16 f = MakeYuvForm16(r.isa, r.space);
  const int32_t aMax = f.gainHalf * (255 - f.floor) + f.lumaBias;
  const int32_t k = 64 - f.window - f.lumaBias;
  bool ok = f.lumaBias == r.lumaBias && r.aMin == f.lumaBias && aMax == r.aMax && k == r.k &&
            f.r.Min() == r.rMin && f.r.Max() == r.rMax && f.g.Min() == r.gMin &&
            f.g.Max() == r.gMax && f.splitB == r.splitB && f.b1.Min() == r.b1Min &&
            f.b1.Max() == r.b1Max;
  if (f.splitB) ok = ok && f.b2.Min() == r.b2Min && f.b2.Max() == r.b2Max;
  return ok;
}

constexpr bool RangesMatchForms() {
  int rows = 0;
  for (const YuvForm16Range& r : kYuvForm16Ranges) {
    if (!MatchesForm(r)) return false;
    ++rows;
  }
  return rows == kYuvColorSpaceCount * static_cast<int>(sizeof(kYuvIsas) / sizeof(kYuvIsas[0]));
}
static_assert(RangesMatchForms(), "kYuvForm16Ranges has every form, as MakeYuvForm16 makes it");

}  // namespace vantrel

#endif  // VANTREL_CONVERT_YUV_FORM16_H_
