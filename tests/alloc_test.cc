// Steady-state frames allocate nothing. Counts every global operator new in
// the process, the library's included.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "Vantrel.h"
#include "convert/formats.h"

namespace {
// Shared by the replaced operators below and read as differences around a stretch of frames. It is
// atomic because operator new may run on several threads at once, and constant-initialised, so
// allocations made before main are counted too; relaxed order is enough for a plain tally.
std::atomic<long> allocations{0};
}  // namespace

void* operator new(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which here would be taken for failure, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// The frame buffers are line-aligned.
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  // posix_memalign reports failure by its return value, so p is used only on 0. Its memory is
  // released with free, like malloc's, which lets the delete forms below all be the same.
  return posix_memalign(&p, static_cast<size_t>(a), n ? n : 1) == 0 ? p : nullptr;
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return operator new(n, a, t);
}
void* operator new(size_t n, std::align_val_t a) {
  // The nothrow form has already counted this request; counting here would double it.
  if (void* p = operator new(n, a, std::nothrow)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

// Logging must not allocate here either: a silent stand-in for liblog.
extern "C" int __android_log_print(int, const char*, const char*, ...) { return 1; }

namespace {
int callbacks = 0;
void Count(int, int, int, int) { ++callbacks; }

TEST(Allocation, SteadyStateFramesAllocateNothing) {
  const int w = 64, h = 48;
  // 64*48*4 = 12288 bytes, a full frame at four bytes a pixel, the largest format, so the same
  // input serves the smaller ones.
  std::vector<uint8_t> input(static_cast<size_t>(w) * h * 4, 77);
  RegisterTextureUpdateCallback(1, Count);
  // The first frame sizes the buffers, which the counter must see.
  const long start = allocations.load();
  ProcessBuffer(input.data(), w, h, input.size(), PIXEL_FORMAT_RGBX,
                static_cast<Transformation>(0));
  const long before = allocations.load();
  // Shows that the counter sees the library's allocations; without this the zero expected below
  // would prove nothing.
  EXPECT_GE(before - start, 2);
  int frames = 0;
  for (int round = 0; round < 3; ++round)
    for (int format = 0; format < vantrel::kPixelFormatCount; ++format)
      for (int flags : {0, 1, 8, 16, 24, 8 | 64}) {
        ProcessBuffer(input.data(), w, h, input.size(), static_cast<PixelFormats>(format),
                      static_cast<Transformation>(flags));
        ++frames;
      }
  SetTexture(nullptr, w, h);
  EXPECT_EQ(allocations.load() - before, 0) << "over " << frames << " frames";
  // A refused frame makes no callback and could pass by allocating nothing, so the count shows
  // that the frames were really processed; the extra one is the sizing frame.
  EXPECT_EQ(callbacks, frames + 1);
  UnregisterTextureUpdateCallback(1, Count);
}

// Packed 4:2:2 frames in every layout, orientation and colour space,
// quarter turns included (their tile is no heap memory either).
TEST(Allocation, Packed422FramesAllocateNothing) {
  const int w = 64, h = 48, stride = 2 * w + 8;
  std::vector<uint8_t> input(static_cast<size_t>(stride) * h, 99);
  callbacks = 0;
  RegisterTextureUpdateCallback(1, Count);
  // Sizes the buffers before counting starts, so the test also holds when run alone.
  ProcessPackedYUV422(input.data(), static_cast<unsigned>(input.size()), stride, w, h, VANTREL_YUYV,
                      0, 0, VANTREL_BT601_LIMITED);
  const long before = allocations.load();
  int frames = 0;
  for (int layout : {VANTREL_YUYV, VANTREL_UYVY})
    for (int colorSpace = 0; colorSpace < 4; ++colorSpace)
      for (int rotation : {0, 90, 180, 270})
        for (int flags : {0, 8, 16, 24}) {
          ProcessPackedYUV422(input.data(), static_cast<unsigned>(input.size()), stride, w, h,
                              layout, rotation, flags, colorSpace);
          ++frames;
        }
  EXPECT_EQ(allocations.load() - before, 0) << "over " << frames << " frames";
  // 2 layouts * 4 colour spaces * 4 rotations * 4 flags = 128 frames, and the sizing frame makes
  // 129 callbacks.
  EXPECT_EQ(callbacks, frames + 1);
  UnregisterTextureUpdateCallback(1, Count);
}

// A frame lent across frames needs a third buffer: allocated once, then
// reused however the loans and frames interleave.
TEST(Allocation, LendingAllocatesTheThirdBufferOnce) {
  const int w = 32, h = 16;
  std::vector<uint8_t> input(static_cast<size_t>(w) * h * 4, 5);
  auto frame = [&] {
    ProcessBuffer(input.data(), w, h, input.size(), PIXEL_FORMAT_RGBX,
                  static_cast<Transformation>(0));
  };
  const unsigned char* pixels = nullptr;
  int fw = 0, fh = 0;
  unsigned long long sequence = 0;
  frame();
  const long start = allocations.load();
  ASSERT_EQ(AcquireNewestFrame(&pixels, &fw, &fh, &sequence), 1);
  frame();
  frame();
  // One allocation for both frames of the loan: once the third buffer exists, the other frame has
  // to reuse what is there.
  EXPECT_EQ(allocations.load() - start, 1) << "the third buffer";
  ReleaseNewestFrame();
  const long before = allocations.load();
  for (int round = 0; round < 50; ++round) {
    // Rounds 2, 5, 8 and so on take no loan, so their release has nothing to give back; even
    // rounds send two frames before the release. The two patterns repeat together after 6 rounds.
    if (round % 3 != 2) ASSERT_EQ(AcquireNewestFrame(&pixels, &fw, &fh, &sequence), 1);
    frame();
    if (round % 2 == 0) frame();
    ReleaseNewestFrame();
    frame();
  }
  EXPECT_EQ(allocations.load() - before, 0);
}
}  // namespace
