// Every SIMD row kernel this build has, against its _C reference: random
// rows at every width 1..70 and a few larger, unaligned source and
// destination, inputs allocated to exactly the bytes the _C kernel reads (an
// over-read faults under ASan), and guard bytes around the output checked.
// The YUV kernels are also run over every (Y, U, V) triple.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/cpu.h"
#include "convert/row.h"
#include "convert/yuv_form16.h"
#include "transform/mirror_row.h"
#include "transform/transform_kernels.h"

namespace vantrel {
namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 16;
constexpr int kMaxOffset = 3;

// Every width to past two blocks of a kernel of `block` pixels (at least
// 1..72), then a few longer rows.
std::vector<int> TestWidths(int block = 32) {
  std::vector<int> w;
  for (int i = 1; i <= std::max(72, 2 * block + 8); ++i) w.push_back(i);
  for (int i : {127, 128, 129, 255, 256, 257, 1920 + 7}) {
    if (i > w.back()) w.push_back(i);
  }
  return w;
}

// `bytes` of input placed at the very end of an allocation of offset + bytes,
// so the first byte past the input is outside the heap block (ASan reports
// it) and the input starts `offset` bytes past the allocator's alignment.
class Input {
 public:
  Input(size_t bytes, int offset)
      : storage_(new uint8_t[bytes + static_cast<size_t>(offset)]), data_(storage_.get() + offset),
        size_(bytes) {}
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  void Fill(std::mt19937* rng) {
    for (size_t i = 0; i < size_; ++i) data_[i] = static_cast<uint8_t>((*rng)());
  }

 private:
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* data_;
  size_t size_;
};

// Output `offset` bytes past a 64-byte boundary (so offset 0 takes the
// streaming rows' aligned path, the others their fallback), with guard bytes
// before (the slack) and after.
class Output {
 public:
  Output(size_t bytes, int offset)
      : buffer_(63 + static_cast<size_t>(offset) + bytes + kGuardBytes, kGuard),
        offset_((0 - reinterpret_cast<uintptr_t>(buffer_.data())) % 64 +
                static_cast<size_t>(offset)),
        size_(bytes) {}
  uint8_t* data() { return buffer_.data() + offset_; }
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(buffer_.begin() + offset_, buffer_.begin() + offset_ + size_);
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < buffer_.size(); ++i) {
      if ((i < offset_ || i >= offset_ + size_) && buffer_[i] != kGuard) return false;
    }
    return true;
  }

 private:
  std::vector<uint8_t> buffer_;
  size_t offset_, size_;
};

// First differing byte, as pixel and channel, instead of two dumps.
testing::AssertionResult SameBytes(const std::vector<uint8_t>& got,
                                   const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) {
    return testing::AssertionFailure() << "size " << got.size() << " vs " << want.size();
  }
  // The exhaustive loops compare 64 MiB per kernel: a byte loop took a
  // quarter of their time.
  if (std::memcmp(got.data(), want.data(), got.size()) == 0) return testing::AssertionSuccess();
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return testing::AssertionFailure() << "pixel " << i / 4 << " byte " << i % 4 << ": got "
                                         << int{got[i]} << ", want " << int{want[i]};
    }
  }
  return testing::AssertionSuccess();
}

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

std::string CaseLabel(int width, int srcOffset, int dstOffset) {
  return "width " + std::to_string(width) + ", src offset " + std::to_string(srcOffset) +
         ", dst offset " + std::to_string(dstOffset);
}

// Kernel cases print as their names in test output.
template <typename Case>
void PrintCase(const Case& c, std::ostream* os) {
  *os << c.name;
}

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Skips unless this CPU runs the kernel's ISA (VANTREL_DISABLE_SIMD clears all).
#define SKIP_WITHOUT(flag)                                                  \
  do {                                                                      \
    if (!TestCpuFlag(flag)) GTEST_SKIP() << "ISA not available on this CPU"; \
  } while (0)

// --- Packed converters ------------------------------------------------------

struct PackedCase {
  std::string name;
  int cpuFlag;
  int srcBytesPerPixel;
  PackedRowFunc ref;
  PackedRowFunc simd;
  int block;  // its table's widest block (TestWidths)
};

void PrintTo(const PackedCase& c, std::ostream* os) { PrintCase(c, os); }

class PackedKernel : public testing::TestWithParam<PackedCase> {};

// A one-source row kernel against its reference at every test width, every
// source offset and each of `dstOffsets`, its input exactly `srcBytes(width)`
// bytes at the end of its allocation.
template <typename SrcBytes>
void ExpectRowsMatch(PackedRowFunc ref, PackedRowFunc simd, SrcBytes srcBytes,
                     std::initializer_list<int> dstOffsets, uint32_t seed, int block) {
  std::mt19937 rng(seed);
  for (int width : TestWidths(block)) {
    for (int so = 0; so <= kMaxOffset; ++so) {
      for (int dso : dstOffsets) {
        SCOPED_TRACE(CaseLabel(width, so, dso));
        Input src(srcBytes(width), so);
        src.Fill(&rng);
        Output want(4 * static_cast<size_t>(width), 0), got(4 * static_cast<size_t>(width), dso);
        ref(src.data(), want.data(), width);
        simd(src.data(), got.data(), width);
        ASSERT_TRUE(SameBytes(got.Bytes(), want.Bytes()));
        ASSERT_TRUE(got.GuardsIntact());
      }
    }
  }
}

TEST_P(PackedKernel, MatchesReference) {
  const PackedCase& k = GetParam();
  SKIP_WITHOUT(k.cpuFlag);
  // Off a pixel boundary, and on each pixel of a 16-byte line: streaming
  // rows align their stores there.
  ExpectRowsMatch(
      k.ref, k.simd, [&](int width) { return static_cast<size_t>(width) * k.srcBytesPerPixel; },
      {0, 1, 2, 3, 4, 8, 12}, 1, k.block);
}

// Every input value: all 65536 RGB565 words, every grey level, every byte
// value in each RGB24 channel.
TEST_P(PackedKernel, AllInputValues) {
  const PackedCase& k = GetParam();
  SKIP_WITHOUT(k.cpuFlag);
  const int width = k.srcBytesPerPixel == 2 ? 65536 : 256;
  Input src(static_cast<size_t>(width) * k.srcBytesPerPixel, 0);
  for (size_t i = 0; i < src.size(); ++i) {
    const size_t pixel = i / k.srcBytesPerPixel, byte = i % k.srcBytesPerPixel;
    // RGB565 words little-endian; RGB24 channels offset so pixels differ.
    src.data()[i] = static_cast<uint8_t>(k.srcBytesPerPixel == 2 ? pixel >> (8 * byte)
                                                                  : pixel + 85 * byte);
  }
  Output want(4 * static_cast<size_t>(width), 0), got(4 * static_cast<size_t>(width), 0);
  k.ref(src.data(), want.data(), width);
  k.simd(src.data(), got.data(), width);
  EXPECT_TRUE(SameBytes(got.Bytes(), want.Bytes()));
  EXPECT_TRUE(got.GuardsIntact());
}

// Every SIMD table this build has. A null row is taken from a weaker table
// and tested there.
struct IsaTable {
  const char* isa;
  int cpuFlag;
  const RowKernels* table;
  int block;  // the widest block of its kernels, in pixels
};
const IsaTable kIsaTables[] = {
#if defined(VANTREL_HAVE_SSE2)
    {"SSE2", kCpuHasSSE2, &kRowKernels_SSE2, 16},
#endif
#if defined(VANTREL_HAVE_AVX2)
    {"AVX2", kCpuHasAVX2, &kRowKernels_AVX2, 32},
#endif
#if defined(VANTREL_HAVE_AVX512)
    {"AVX512", kCpuHasAVX512, &kRowKernels_AVX512, 64},
#endif
#if defined(VANTREL_HAVE_NEON)
    {"NEON", kCpuHasNEON, &kRowKernels_NEON, 32},
#endif
};

std::string RowName(const IsaTable& t, const std::string& row, int mirrored) {
  return std::string(t.isa) + "_" + row + (mirrored ? "_mirrored" : "");
}

std::vector<PackedCase> PackedCases() {
  std::vector<PackedCase> cases;
  for (const IsaTable& t : kIsaTables) {
    for (const PackedRowField& f : kPackedRowFields) {
      for (int m = 0; m < 2; ++m) {
        const PackedRowFunc simd = (t.table->*f.rows)[m];
        if (simd == nullptr) continue;
        cases.push_back({RowName(t, f.name, m), t.cpuFlag, f.srcBytesPerPixel,
                         (kRowKernels_C.*(f.twin != nullptr ? f.twin : f.rows))[m], simd,
                         t.block});
      }
    }
  }
  return cases;
}
const std::vector<PackedCase> kPackedCases = PackedCases();

// The mirrored references themselves: the forward reference's pixels in
// reverse order, at every test width; and the forward RGBX rows a copy.
TEST(PackedMirrorReference, IsTheForwardRowReversed) {
  std::mt19937 rng(5);
  for (const PackedRowField& k : kPackedRowFields) {
    if (k.twin != nullptr) continue;  // the _C table has no streaming twins
    const PackedRowFunc* rows = kRowKernels_C.*k.rows;
    for (int width : TestWidths()) {
      SCOPED_TRACE(std::string(k.name) + " width " + std::to_string(width));
      Input src(static_cast<size_t>(width) * k.srcBytesPerPixel, 0);
      src.Fill(&rng);
      Output forward(4 * static_cast<size_t>(width), 0), got(4 * static_cast<size_t>(width), 0);
      rows[0](src.data(), forward.data(), width);
      rows[1](src.data(), got.data(), width);
      if (k.srcBytesPerPixel == 4) ASSERT_TRUE(SameBytes(forward.Bytes(), Bytes(src.data(), src.size())));
      std::vector<uint8_t> want = forward.Bytes();
      MirrorRowInPlace_C(want.data(), width);
      ASSERT_TRUE(SameBytes(got.Bytes(), want));
      ASSERT_TRUE(got.GuardsIntact());
    }
  }
}

// --- YUV converters ---------------------------------------------------------

// Both YUV kernel shapes behind one interface: `a` and `b` are the I420 U and
// V rows, or for NV12/NV21 `a` is the interleaved row and `b` is unused.
struct YuvCase {
  std::string name;
  int cpuFlag;
  I420RowFunc i420Ref, i420;
  NVRowFunc nvRef, nv;
  int block;  // its table's widest block (TestWidths)

  bool semiPlanar() const { return nv != nullptr; }
  // Chroma bytes the _C kernel reads for `width` pixels, per chroma row.
  size_t ChromaBytes(int width) const {
    const size_t pairs = static_cast<size_t>(width + 1) / 2;
    return semiPlanar() ? 2 * pairs : pairs;
  }
  void Run(bool reference, const uint8_t* y, const uint8_t* a, const uint8_t* b, uint8_t* dst,
           int width) const {
    if (semiPlanar()) {
      (reference ? nvRef : nv)(y, a, dst, width);
    } else {
      (reference ? i420Ref : i420)(y, a, b, dst, width);
    }
  }
};

void PrintTo(const YuvCase& c, std::ostream* os) { PrintCase(c, os); }

class YuvKernel : public testing::TestWithParam<YuvCase> {};

TEST_P(YuvKernel, MatchesReference) {
  const YuvCase& k = GetParam();
  SKIP_WITHOUT(k.cpuFlag);
  std::mt19937 rng(2);
  for (int width : TestWidths(k.block)) {
    for (int so = 0; so <= kMaxOffset; ++so) {
      for (int dso = 0; dso <= kMaxOffset; ++dso) {
        SCOPED_TRACE(CaseLabel(width, so, dso));
        Input y(static_cast<size_t>(width), so);
        Input a(k.ChromaBytes(width), (so + 1) % (kMaxOffset + 1));
        Input b(k.semiPlanar() ? 0 : k.ChromaBytes(width), (so + 2) % (kMaxOffset + 1));
        y.Fill(&rng);
        a.Fill(&rng);
        b.Fill(&rng);
        Output want(4 * static_cast<size_t>(width), 0), got(4 * static_cast<size_t>(width), dso);
        k.Run(true, y.data(), a.data(), b.data(), want.data(), width);
        k.Run(false, y.data(), a.data(), b.data(), got.data(), width);
        ASSERT_TRUE(SameBytes(got.Bytes(), want.Bytes()));
        ASSERT_TRUE(got.GuardsIntact());
      }
    }
  }
}

// Rows of 512 pixels: chroma sample j carries (first byte c0, second byte j)
// and pixels 2j, 2j+1 carry luma y0, y0 + 1. Over all c0 and even y0 that is
// every (Y, U, V) triple once, whichever byte a kernel takes for U.
TEST_P(YuvKernel, AllYuvTriples) {
  const YuvCase& k = GetParam();
  SKIP_WITHOUT(k.cpuFlag);
  constexpr int kWidth = 512;
  Input y(kWidth, 0), a(k.semiPlanar() ? kWidth : kWidth / 2, 0), b(kWidth / 2, 0);
  Output want(4 * kWidth, 0), got(4 * kWidth, 0);
  for (int c0 = 0; c0 < 256; ++c0) {
    for (int j = 0; j < kWidth / 2; ++j) {
      if (k.semiPlanar()) {
        a.data()[2 * j] = static_cast<uint8_t>(c0);
        a.data()[2 * j + 1] = static_cast<uint8_t>(j);
      } else {
        a.data()[j] = static_cast<uint8_t>(c0);
        b.data()[j] = static_cast<uint8_t>(j);
      }
    }
    for (int y0 = 0; y0 < 256; y0 += 2) {
      for (int j = 0; j < kWidth; ++j) y.data()[j] = static_cast<uint8_t>(y0 + (j & 1));
      k.Run(true, y.data(), a.data(), b.data(), want.data(), kWidth);
      k.Run(false, y.data(), a.data(), b.data(), got.data(), kWidth);
      ASSERT_TRUE(SameBytes(got.Bytes(), want.Bytes()))
          << "first chroma byte " << c0 << ", luma " << y0;
    }
  }
}

// Calls add(table, suffix, mirrored, rows, reference) for every table's YUV
// rows, cached and streaming ("Stream" in the suffix), forward and mirrored,
// in every colour space (the suffix ends in its number).
template <typename Add>
void ForEachYuvRows(Add add) {
  constexpr struct {
    const char* name;
    std::array<std::array<YuvRowKernels, 2>, kYuvColorSpaceCount> RowKernels::*rows;
  } kKinds[] = {{"", &RowKernels::yuv}, {"Stream", &RowKernels::yuvStream}};
  for (const IsaTable& t : kIsaTables)
    for (const auto& kind : kKinds)
      for (int space = 0; space < kYuvColorSpaceCount; ++space)
        for (int m = 0; m < 2; ++m)
          add(t, std::string(kind.name) + "_" + std::to_string(space), m,
              (t.table->*kind.rows)[space][m], kRowKernels_C.yuv[space][m]);
}

std::vector<YuvCase> YuvCases() {
  std::vector<YuvCase> cases;
  ForEachYuvRows([&](const IsaTable& t, const std::string& s, int m, const YuvRowKernels& k,
                     const YuvRowKernels& ref) {
    if (k.i420) {
      cases.push_back({RowName(t, "i420" + s, m), t.cpuFlag, ref.i420, k.i420, nullptr, nullptr, t.block});
    }
    if (k.nv12) {
      cases.push_back({RowName(t, "nv12" + s, m), t.cpuFlag, nullptr, nullptr, ref.nv12, k.nv12, t.block});
    }
    if (k.nv21) {
      cases.push_back({RowName(t, "nv21" + s, m), t.cpuFlag, nullptr, nullptr, ref.nv21, k.nv21, t.block});
    }
  });
  return cases;
}
const std::vector<YuvCase> kYuvCases = YuvCases();

// VANTREL_MAX_ISA leaves no flag above its level (scripts/test.sh runs the
// host suite capped at avx2 and at sse2, so that those levels' frame paths
// run on a CPU with more).
TEST(IsaCap, NoFlagAboveTheCap) {
  const char* cap = std::getenv("VANTREL_MAX_ISA");
  const std::string level = cap != nullptr ? cap : "";
  struct Level {
    const char* name;
    int above;
  };
  const Level kLevels[] = {
      {"c", kCpuHasSSE2 | kCpuHasAVX2 | kCpuHasAVX512 | kCpuHasNEON},
      {"sse2", kCpuHasAVX2 | kCpuHasAVX512},
      {"avx2", kCpuHasAVX512},
  };
  for (const Level& l : kLevels) {
    if (level == l.name) EXPECT_EQ(CpuFlags() & l.above, 0) << "VANTREL_MAX_ISA=" << level;
  }
}

// The picked table has every row, each from the strongest table that runs
// here and has it.
TEST(PickRowKernels, TakesEachRowFromTheStrongestTableThatHasIt) {
  const RowKernels& picked = PickRowKernels();
  auto expected = [](auto get) {
    auto row = get(kRowKernels_C);
    for (const IsaTable& t : kIsaTables) {
      if (TestCpuFlag(t.cpuFlag) && get(*t.table) != nullptr) row = get(*t.table);
    }
    return row;
  };
  for (const PackedRowField& f : kPackedRowFields) {
    for (int m = 0; m < 2; ++m) {
      SCOPED_TRACE(std::string(f.name) + (m ? " mirrored" : ""));
      const auto get = [&](const RowKernels& k) { return (k.*f.rows)[m]; };
      // Streaming twins are present exactly where HasStreamingRows says.
      EXPECT_EQ(get(picked) != nullptr, f.twin == nullptr || HasStreamingRows(picked));
      EXPECT_EQ(get(picked), expected(get));
    }
  }
  // The YUV rows: present, and the streaming ones all present or all absent
  // (null), as HasStreamingRows says.
  using YuvTable = std::array<std::array<YuvRowKernels, 2>, kYuvColorSpaceCount>;
  for (YuvTable RowKernels::*table : {&RowKernels::yuv, &RowKernels::yuvStream}) {
    const bool present = table == &RowKernels::yuv || HasStreamingRows(picked);
    for (int space = 0; space < kYuvColorSpaceCount; ++space) {
      for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(std::string(table == &RowKernels::yuv ? "" : "streaming, ") + "colour space " +
                     std::to_string(space) + (m ? " mirrored" : ""));
        const YuvRowKernels& y = (picked.*table)[space][m];
        for (PackedRowFunc YuvRowKernels::*row :
             {&YuvRowKernels::yuyv, &YuvRowKernels::uyvy}) {
          EXPECT_EQ(y.*row, expected([&](const RowKernels& k) { return (k.*table)[space][m].*row; }));
          EXPECT_EQ(y.*row != nullptr, present);
        }
        EXPECT_EQ(y.i420, expected([&](const RowKernels& k) { return (k.*table)[space][m].i420; }));
        EXPECT_EQ(y.nv12, expected([&](const RowKernels& k) { return (k.*table)[space][m].nv12; }));
        EXPECT_EQ(y.nv21, expected([&](const RowKernels& k) { return (k.*table)[space][m].nv21; }));
        EXPECT_EQ(y.i420 != nullptr, present);
        EXPECT_EQ(y.nv12 != nullptr, present);
        EXPECT_EQ(y.nv21 != nullptr, present);
      }
    }
  }
}

// --- Packed 4:2:2 converters -------------------------------------------------

struct Packed422Case {
  std::string name;
  int cpuFlag;
  bool uyvy;
  PackedRowFunc ref, simd;
  int block;  // its table's widest block (TestWidths)
};

void PrintTo(const Packed422Case& c, std::ostream* os) { PrintCase(c, os); }

// Bytes the _C kernel reads for `width` pixels: whole pairs.
size_t Packed422Bytes(int width) { return 4 * ((static_cast<size_t>(width) + 1) / 2); }

class Packed422Kernel : public testing::TestWithParam<Packed422Case> {};

TEST_P(Packed422Kernel, MatchesReference) {
  const Packed422Case& k = GetParam();
  SKIP_WITHOUT(k.cpuFlag);
  // Offset 32: the AVX-512 streaming rows' hand-over to AVX2's aligned path.
  ExpectRowsMatch(k.ref, k.simd, Packed422Bytes, {0, 1, 2, 3, 32}, 6, k.block);
}

// Rows of 512 pixels: pair j carries U = c0 and V = j, its two pixels luma
// y0 and y0 + 1, so all c0 and even y0 give every (Y, U, V) triple once.
TEST_P(Packed422Kernel, AllYuvTriples) {
  const Packed422Case& k = GetParam();
  SKIP_WITHOUT(k.cpuFlag);
  constexpr int kWidth = 512;
  const int y0At = k.uyvy ? 1 : 0, uAt = k.uyvy ? 0 : 1, y1At = k.uyvy ? 3 : 2,
            vAt = k.uyvy ? 2 : 3;
  Input src(2 * kWidth, 0);
  Output want(4 * kWidth, 0), got(4 * kWidth, 0);
  for (int c0 = 0; c0 < 256; ++c0) {
    for (int y0 = 0; y0 < 256; y0 += 2) {
      for (int j = 0; j < kWidth / 2; ++j) {
        uint8_t* p = src.data() + 4 * j;
        p[uAt] = static_cast<uint8_t>(c0);
        p[vAt] = static_cast<uint8_t>(j);
        p[y0At] = static_cast<uint8_t>(y0);
        p[y1At] = static_cast<uint8_t>(y0 + 1);
      }
      k.ref(src.data(), want.data(), kWidth);
      k.simd(src.data(), got.data(), kWidth);
      ASSERT_TRUE(SameBytes(got.Bytes(), want.Bytes())) << "U " << c0 << ", luma " << y0;
    }
  }
}

// Both 4:2:2 rows of every table (ForEachYuvRows).
std::vector<Packed422Case> Packed422Cases() {
  std::vector<Packed422Case> cases;
  ForEachYuvRows([&](const IsaTable& t, const std::string& s, int m, const YuvRowKernels& k,
                     const YuvRowKernels& ref) {
    if (k.yuyv) {
      cases.push_back({RowName(t, "yuyv" + s, m), t.cpuFlag, false, ref.yuyv, k.yuyv, t.block});
    }
    if (k.uyvy) {
      cases.push_back({RowName(t, "uyvy" + s, m), t.cpuFlag, true, ref.uyvy, k.uyvy, t.block});
    }
  });
  return cases;
}
const std::vector<Packed422Case> kPacked422Cases = Packed422Cases();

// The 4:2:2 references: the mirrored kernel is the forward one reversed, and
// a UYVY row is the YUYV row of the same pairs with their bytes rotated.
TEST(Packed422Reference, MirroredIsReversedAndLayoutsAgree) {
  std::mt19937 rng(7);
  for (int width : TestWidths()) {
    SCOPED_TRACE("width " + std::to_string(width));
    Input yuyv(Packed422Bytes(width), 0), uyvy(Packed422Bytes(width), 0);
    yuyv.Fill(&rng);
    for (size_t p = 0; p < yuyv.size(); p += 4) {
      const uint8_t* s = yuyv.data() + p;
      uint8_t* d = uyvy.data() + p;
      d[0] = s[1], d[1] = s[0], d[2] = s[3], d[3] = s[2];
    }
    const size_t bytes = 4 * static_cast<size_t>(width);
    Output forward(bytes, 0), mirrored(bytes, 0), fromUyvy(bytes, 0), uyvyMirrored(bytes, 0);
    const auto& c = kRowKernels_C.yuv[3];
    c[0].yuyv(yuyv.data(), forward.data(), width);
    c[1].yuyv(yuyv.data(), mirrored.data(), width);
    c[0].uyvy(uyvy.data(), fromUyvy.data(), width);
    c[1].uyvy(uyvy.data(), uyvyMirrored.data(), width);
    std::vector<uint8_t> reversed = forward.Bytes();
    MirrorRowInPlace_C(reversed.data(), width);
    ASSERT_TRUE(SameBytes(mirrored.Bytes(), reversed));
    ASSERT_TRUE(SameBytes(uyvyMirrored.Bytes(), reversed));
    ASSERT_TRUE(SameBytes(fromUyvy.Bytes(), forward.Bytes()));
    // The first pixel is the YUYV formula of its pair.
    uint8_t first[4];
    YuvPixel<YuvColorSpace::kBt709Full>(yuyv.data()[0], yuyv.data()[1], yuyv.data()[3], first);
    ASSERT_TRUE(SameBytes(Bytes(forward.Bytes().data(), 4), Bytes(first, 4)));
  }
}

// --- Mirror kernels ---------------------------------------------------------

struct InPlaceCase {
  const char* name;
  int cpuFlag;
  MirrorRowInPlaceFunc ref, simd;
};

void PrintTo(const InPlaceCase& c, std::ostream* os) { PrintCase(c, os); }

class MirrorInPlaceKernel : public testing::TestWithParam<InPlaceCase> {};

TEST_P(MirrorInPlaceKernel, MatchesReference) {
  const InPlaceCase& k = GetParam();
  SKIP_WITHOUT(k.cpuFlag);
  std::mt19937 rng(3);
  for (int width : TestWidths()) {
    for (int o = 0; o <= kMaxOffset; ++o) {
      SCOPED_TRACE(CaseLabel(width, o, o));
      // The row is both input and output: exactly sized, at the end of its
      // allocation, with the slack before it checked untouched.
      Input row(4 * static_cast<size_t>(width), o);
      row.Fill(&rng);
      std::memset(row.data() - o, kGuard, static_cast<size_t>(o));
      std::vector<uint8_t> want = Bytes(row.data(), row.size());
      k.ref(want.data(), width);
      k.simd(row.data(), width);
      ASSERT_TRUE(SameBytes(Bytes(row.data(), row.size()), want));
      for (int i = 1; i <= o; ++i) ASSERT_EQ(row.data()[-i], kGuard);
    }
  }
}

const std::vector<InPlaceCase> kInPlaceCases = {
#if defined(VANTREL_HAVE_SSE2)
    {"MirrorRowInPlace_SSE2", kCpuHasSSE2, MirrorRowInPlace_C, MirrorRowInPlace_SSE2},
#endif
#if defined(VANTREL_HAVE_AVX2)
    {"MirrorRowInPlace_AVX2", kCpuHasAVX2, MirrorRowInPlace_C, MirrorRowInPlace_AVX2},
#endif
#if defined(VANTREL_HAVE_NEON)
    {"MirrorRowInPlace_NEON", kCpuHasNEON, MirrorRowInPlace_C, MirrorRowInPlace_NEON},
#endif
};

// The transforms' table: each kernel from the strongest table that runs here
// and has it; the whole-line transpose null wherever no table streams.
TEST(PickTransformKernels, TakesEachKernelFromTheStrongestTableThatHasIt) {
  struct Table {
    int cpuFlag;
    const TransformKernels* table;
  };
  const Table tables[] = {
#if defined(VANTREL_HAVE_SSE2)
    {kCpuHasSSE2, &kTransformKernels_SSE2},
#endif
#if defined(VANTREL_HAVE_AVX2)
    {kCpuHasAVX2, &kTransformKernels_AVX2},
#endif
#if defined(VANTREL_HAVE_NEON)
    {kCpuHasNEON, &kTransformKernels_NEON},
#endif
  };
  const TransformKernels& picked = PickTransformKernels();
  auto expected = [&](auto get) {
    auto k = get(kTransformKernels_C);
    for (const Table& t : tables) {
      if (TestCpuFlag(t.cpuFlag) && get(*t.table) != nullptr) k = get(*t.table);
    }
    return k;
  };
  EXPECT_EQ(picked.mirrorRowInPlace,
            expected([](const TransformKernels& k) { return k.mirrorRowInPlace; }));
  EXPECT_EQ(picked.swapRows, expected([](const TransformKernels& k) { return k.swapRows; }));
  EXPECT_EQ(picked.mirrorSwapRows,
            expected([](const TransformKernels& k) { return k.mirrorSwapRows; }));
  EXPECT_EQ(picked.transposeRGBA,
            expected([](const TransformKernels& k) { return k.transposeRGBA; }));
  EXPECT_EQ(picked.transposeLinesRGBA,
            expected([](const TransformKernels& k) { return k.transposeLinesRGBA; }));
  EXPECT_TRUE(picked.mirrorRowInPlace && picked.swapRows && picked.mirrorSwapRows &&
              picked.transposeRGBA);
  if (CpuFlags() == 0)
    EXPECT_EQ(picked.transposeLinesRGBA, nullptr) << "the reference never streams";
}

// SwapRows and MirrorSwapRows: two distinct rows changed in place.
struct TwoRowCase {
  const char* name;
  int cpuFlag;
  SwapRowsFunc ref, simd;
};

void PrintTo(const TwoRowCase& c, std::ostream* os) { PrintCase(c, os); }

class TwoRowKernel : public testing::TestWithParam<TwoRowCase> {};

TEST_P(TwoRowKernel, MatchesReference) {
  const TwoRowCase& k = GetParam();
  SKIP_WITHOUT(k.cpuFlag);
  std::mt19937 rng(4);
  for (int width : TestWidths()) {
    for (int oa = 0; oa <= kMaxOffset; ++oa) {
      const int ob = (oa + 1) % (kMaxOffset + 1);
      SCOPED_TRACE(CaseLabel(width, oa, ob));
      const size_t bytes = 4 * static_cast<size_t>(width);
      Input a(bytes, oa), b(bytes, ob);
      a.Fill(&rng);
      b.Fill(&rng);
      std::vector<uint8_t> wantA = Bytes(a.data(), bytes), wantB = Bytes(b.data(), bytes);
      k.ref(wantA.data(), wantB.data(), width);
      k.simd(a.data(), b.data(), width);
      ASSERT_TRUE(SameBytes(Bytes(a.data(), bytes), wantA)) << "row a";
      ASSERT_TRUE(SameBytes(Bytes(b.data(), bytes), wantB)) << "row b";
    }
  }
}

const std::vector<TwoRowCase> kTwoRowCases = {
#if defined(VANTREL_HAVE_SSE2)
    {"SwapRows_SSE2", kCpuHasSSE2, SwapRows_C, SwapRows_SSE2},
    {"MirrorSwapRows_SSE2", kCpuHasSSE2, MirrorSwapRows_C, MirrorSwapRows_SSE2},
#endif
#if defined(VANTREL_HAVE_AVX2)
    {"SwapRows_AVX2", kCpuHasAVX2, SwapRows_C, SwapRows_AVX2},
    {"MirrorSwapRows_AVX2", kCpuHasAVX2, MirrorSwapRows_C, MirrorSwapRows_AVX2},
#endif
#if defined(VANTREL_HAVE_NEON)
    {"SwapRows_NEON", kCpuHasNEON, SwapRows_C, SwapRows_NEON},
    {"MirrorSwapRows_NEON", kCpuHasNEON, MirrorSwapRows_C, MirrorSwapRows_NEON},
#endif
};

// A build without SIMD kernels (or an ISA not written yet) has empty tables.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PackedKernel);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(YuvKernel);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Packed422Kernel);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MirrorInPlaceKernel);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TwoRowKernel);
INSTANTIATE_TEST_SUITE_P(Row, PackedKernel, testing::ValuesIn(kPackedCases), CaseName<PackedCase>);
INSTANTIATE_TEST_SUITE_P(Row, YuvKernel, testing::ValuesIn(kYuvCases), CaseName<YuvCase>);
INSTANTIATE_TEST_SUITE_P(Row, Packed422Kernel, testing::ValuesIn(kPacked422Cases),
                         CaseName<Packed422Case>);
INSTANTIATE_TEST_SUITE_P(Row, MirrorInPlaceKernel, testing::ValuesIn(kInPlaceCases),
                         CaseName<InPlaceCase>);
INSTANTIATE_TEST_SUITE_P(Row, TwoRowKernel, testing::ValuesIn(kTwoRowCases), CaseName<TwoRowCase>);

// --- The 16-bit evaluations the SIMD kernels rely on --------------------------

int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
int16_t Narrow(int v, bool* fits) {
  if (v < INT16_MIN || v > INT16_MAX) *fits = false;
  return static_cast<int16_t>(v);
}
int16_t SatAdd(int16_t a, int16_t b) {
  const int s = a + b;
  return static_cast<int16_t>(s < INT16_MIN ? INT16_MIN : (s > INT16_MAX ? INT16_MAX : s));
}

// The 16-bit forms of yuv_form16.h, one row per kernel family and colour
// space: the luma term as the kernel forms it is A = (gain/2)y + L and fits
// int16, every chroma term fits int16, and saturating adds followed by the
// ISA's channel step give YuvPixel's bytes for every (Y, U, V).
TEST(YuvArithmetic, SixteenBitFormsAreExact) {
  typedef int (*LumaFunc)(const YuvForm16& f, int Y);
  struct Form {
    const char* name;
    YuvIsa isa;
    YuvColorSpace space;
    LumaFunc luma;  // A as the kernel computes it
  };
  // pmullw of the word Y' | 27 << 8 by gain/2, wrapping to 16 bits; full
  // range: Y ^ 0x80 in the high byte, arithmetic shift right by 1.
  const LumaFunc sse2 = [](const YuvForm16& f, int Y) {
    if (f.floor == 0) return static_cast<int16_t>((Y ^ 0x80) << 8) >> 1;
    const int yc = Y < f.floor ? f.floor : Y;
    return int{static_cast<int16_t>(static_cast<uint16_t>((yc | kSse2LumaHigh << 8) * f.gainHalf))};
  };
  // pmaddubsw of gain/2 by Y' ^ 0x80 as a signed byte.
  const LumaFunc avx2 = [](const YuvForm16& f, int Y) {
    const int yc = Y < f.floor ? f.floor : Y;
    return f.gainHalf * int{static_cast<int8_t>(yc ^ 0x80)};
  };
  // vmlal_u8 of Y' - floor by gain/2 onto L, modulo 2^16.
  const LumaFunc neon = [](const YuvForm16& f, int Y) {
    const int yc = Y < f.floor ? f.floor : Y;
    return int{static_cast<int16_t>(static_cast<uint16_t>(f.lumaBias + f.gainHalf * (yc - f.floor)))};
  };
  constexpr YuvColorSpace k601 = YuvColorSpace::kBt601Limited, kFull = YuvColorSpace::kBt601Full,
                          k709 = YuvColorSpace::kBt709Limited,
                          k709Full = YuvColorSpace::kBt709Full;
  const Form kForms[] = {
      {"SSE2 BT.601 limited", YuvIsa::kSSE2, k601, sse2},
      {"SSE2 BT.601 full", YuvIsa::kSSE2, kFull, sse2},
      {"SSE2 BT.709 limited", YuvIsa::kSSE2, k709, sse2},
      {"SSE2 BT.709 full", YuvIsa::kSSE2, k709Full, sse2},
      {"AVX2 BT.601 limited", YuvIsa::kAVX2, k601, avx2},
      {"AVX2 BT.601 full", YuvIsa::kAVX2, kFull, avx2},
      {"AVX2 BT.709 limited", YuvIsa::kAVX2, k709, avx2},
      {"AVX2 BT.709 full", YuvIsa::kAVX2, k709Full, avx2},
      {"NEON BT.601 limited", YuvIsa::kNEON, k601, neon},
      {"NEON BT.601 full", YuvIsa::kNEON, kFull, neon},
      {"NEON BT.709 limited", YuvIsa::kNEON, k709, neon},
      {"NEON BT.709 full", YuvIsa::kNEON, k709Full, neon},
  };
  // x86: the high byte of a saturating doubling, sign bit flipped. NEON:
  // vqrshrun #7.
  auto channel = [](YuvIsa isa, int16_t v) {
    if (isa == YuvIsa::kNEON) return Clamp((v + 64) >> 7);
    return (static_cast<uint16_t>(SatAdd(v, v)) >> 8) ^ 0x80;
  };
  for (const Form& form : kForms) {
    // Integer arithmetic with one outcome on every target: an ARM build
    // (under an emulator, 12 s more) checks only the forms it runs, the x86
    // builds check them all.
#if defined(__arm__) || defined(__aarch64__)
    if (form.isa != YuvIsa::kNEON) continue;
#endif
    SCOPED_TRACE(form.name);
    const YuvForm16 f = MakeYuvForm16(form.isa, form.space);
    ASSERT_EQ(f.window, form.isa == YuvIsa::kNEON ? 64 : 16384);
    bool fits = true;
    long mismatches = 0;
    for (int Y = 0; Y < 256; ++Y) {
      const int y = (Y < f.floor ? f.floor : Y) - f.floor;
      ASSERT_EQ(form.luma(f, Y), f.gainHalf * y + f.lumaBias) << "Y " << Y;
      const int16_t a = Narrow(form.luma(f, Y), &fits);
      for (int U = 0; U < 256; ++U) {
        const int d = U - 128;
        const int16_t b1 = Narrow(f.b1.At(d, 0), &fits);
        const int16_t b2 = Narrow(f.splitB ? f.b2.At(d, 0) : 0, &fits);
        for (int V = 0; V < 256; ++V) {
          const int e = V - 128;
          const int16_t cr = Narrow(f.r.At(d, e), &fits);
          const int16_t cg = Narrow(f.g.At(d, e), &fits);
          const int r = channel(form.isa, SatAdd(a, cr));
          const int g = channel(form.isa, SatAdd(a, cg));
          const int b = channel(form.isa, f.splitB ? SatAdd(SatAdd(a, b1), b2) : SatAdd(a, b1));
          uint8_t want[4];
          const uint8_t y8 = static_cast<uint8_t>(Y), u8 = static_cast<uint8_t>(U),
                        v8 = static_cast<uint8_t>(V);
          switch (form.space) {
            case k601: YuvPixel<k601>(y8, u8, v8, want); break;
            case kFull: YuvPixel<kFull>(y8, u8, v8, want); break;
            case k709: YuvPixel<k709>(y8, u8, v8, want); break;
            case k709Full: YuvPixel<k709Full>(y8, u8, v8, want); break;
          }
          mismatches += r != want[0] || g != want[1] || b != want[2];
        }
      }
    }
    EXPECT_TRUE(fits);
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
}  // namespace vantrel
