// The frame pipeline: orientation, the frame store, the callback slot and
// ProcessBuffer, observed through the log, the callback and the upload.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Vantrel.h"
#include "support/finishes_soon.h"
#include "support/gl_intercept.h"
#include "support/log_capture.h"
#include "support/reference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vtest::FinishesSoon;
using vtest::Debug;
using vtest::Error;
using vtest::Format;
using vtest::LogLine;
using vtest::TakeLogs;

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// ---------------------------------------------------------------------------
// Orientation

Bytes RefTransform(const Bytes& in, int w, int h, int flags) {
  return vantrel_test::RefOrient(in, w, h, flags);
}

// Pixel p of a frame of labelled pixels: all four bytes carry the label.
Bytes Labelled(int n) {
  Bytes b(n * 4);
  for (int p = 0; p < n; ++p) std::memset(&b[p * 4], p + 1, 4);
  return b;
}

TEST(ApplyTransformation, ThreeByTwoTable) {
  // Row 0: p0 p1 p2, row 1: p3 p4 p5.
  const struct {
    int flags;
    std::vector<int> order;
  } cases[] = {
      {0, {0, 1, 2, 3, 4, 5}},  {1, {0, 1, 2, 3, 4, 5}},  {2, {0, 1, 2, 3, 4, 5}},
      {4, {0, 1, 2, 3, 4, 5}},  {32, {0, 1, 2, 3, 4, 5}}, {8, {2, 1, 0, 5, 4, 3}},
      {16, {3, 4, 5, 0, 1, 2}}, {24, {5, 4, 3, 2, 1, 0}}, {8 | 1 | 64, {2, 1, 0, 5, 4, 3}},
      {16 | 4 | (1 << 30), {3, 4, 5, 0, 1, 2}},           {-1, {5, 4, 3, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    Bytes frame = Labelled(6);
    ApplyTransformation(frame.data(), 3, 2, static_cast<Transformation>(c.flags));
    Bytes want(24);
    for (int p = 0; p < 6; ++p) std::memset(&want[p * 4], c.order[p] + 1, 4);
    EXPECT_EQ(frame, want) << "flags " << c.flags;
  }
}

TEST(ApplyTransformation, MatchesTwoPassDefinitionOnRandomFrames) {
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {3, 5}, {5, 3},
                                       {7, 7}, {16, 9}, {33, 2}, {70, 3}, {129, 4}};
  uint32_t seed = 1;
  for (const auto& [w, h] : sizes) {
    for (int flags : {0, 8, 16, 24}) {
      // Unaligned rows: the frame starts one byte into the allocation.
      Bytes storage = RandomBytes(static_cast<size_t>(w) * h * 4 + 1, seed++);
      const Bytes in(storage.begin() + 1, storage.end());
      ApplyTransformation(storage.data() + 1, w, h, static_cast<Transformation>(flags));
      EXPECT_EQ(Bytes(storage.begin() + 1, storage.end()), RefTransform(in, w, h, flags))
          << w << "x" << h << " flags " << flags;
      // Twice is the identity.
      ApplyTransformation(storage.data() + 1, w, h, static_cast<Transformation>(flags));
      EXPECT_EQ(Bytes(storage.begin() + 1, storage.end()), in);
    }
  }
}

TEST(ApplyTransformation, DegenerateSizesLeaveBufferUntouched) {
  // 65536 x 16384 x 4 = 2^32 does not fit in 32 bits.
  const std::pair<int, int> sizes[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -1}, {-2, -2},
                                       {65536, 16384}, {INT32_MAX, 2}};
  for (const auto& [w, h] : sizes) {
    Bytes frame = RandomBytes(64, 5);
    const Bytes before = frame;
    ApplyTransformation(frame.data(), w, h, static_cast<Transformation>(24));
    EXPECT_EQ(frame, before) << w << "x" << h;
  }
}

// ---------------------------------------------------------------------------
// Frame store, callback and ProcessBuffer

struct CallbackCall {
  int id, width, height, sizeChanged;
  bool operator==(const CallbackCall& o) const {
    return id == o.id && width == o.width && height == o.height && sizeChanged == o.sizeChanged;
  }
};
void PrintTo(const CallbackCall& c, std::ostream* os) {
  *os << "(" << c.id << ", " << c.width << ", " << c.height << ", " << c.sizeChanged << ")";
}

std::vector<CallbackCall>& Recorded() {
  static std::vector<CallbackCall> calls;
  return calls;
}
void Record(int id, int width, int height, int sizeChanged) {
  Recorded().push_back({id, width, height, sizeChanged});
}
void OtherCallback(int, int, int, int) { Recorded().push_back({-100, 0, 0, 0}); }

std::vector<CallbackCall> TakeCallbacks() {
  std::vector<CallbackCall> out;
  out.swap(Recorded());
  return out;
}

// The uploaded front frame at a texture of w x h; empty when nothing was
// uploaded.
Bytes FrontFrame(int w, int h) { return vtest::UploadAt(w, h); }

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTextureUpdateCallback(7, Record);
    // Start every test from a known frame of a size no test uses.
    Bytes seedFrame = RandomBytes(5 * 5 * 4, 99);
    ProcessBuffer(seedFrame.data(), 5, 5, seedFrame.size(), PIXEL_FORMAT_RGBX,
                  static_cast<Transformation>(0));
    TakeCallbacks();
    TakeLogs();
    vtest::TakeGlCalls();
  }
  void TearDown() override { UnregisterTextureUpdateCallback(0, Record); }

  // Processes an RGBX frame and returns its bytes.
  Bytes SendRgbx(int w, int h, uint32_t seed, int flags = 0) {
    Bytes f = RandomBytes(static_cast<size_t>(w) * h * 4, seed);
    ProcessBuffer(f.data(), w, h, f.size(), PIXEL_FORMAT_RGBX, static_cast<Transformation>(flags));
    return f;
  }
};

TEST_F(PipelineTest, CallbackReportsSizeChanges) {
  SendRgbx(640, 480, 1);
  SendRgbx(640, 480, 2);
  SendRgbx(320, 240, 3);
  // The same byte count turned on its side is no size change.
  SendRgbx(240, 320, 4);
  const std::vector<CallbackCall> want = {
      {7, 640, 480, 1}, {7, 640, 480, 0}, {7, 320, 240, 1}, {7, 240, 320, 0}};
  EXPECT_EQ(TakeCallbacks(), want);
  const std::vector<LogLine> logs = {Debug("Resized buffers to new size: 1228800"),
                                     Debug("Resized buffers to new size: 307200")};
  EXPECT_EQ(TakeLogs(), logs);
}

// Frames of 4 MiB and more take the streaming copies; 1023 x 1025 starts
// rows off 16-byte boundaries.
TEST_F(PipelineTest, LargeRgbxFramesInEveryOrientation) {
  for (const auto& size : {std::pair<int, int>{1024, 1024}, {1023, 1025}}) {
    const int w = size.first, h = size.second;
    for (int flags : {0, 8, 16, 24}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " flags " << flags);
      const Bytes f = SendRgbx(w, h, 31 + flags, flags);
      EXPECT_EQ(FrontFrame(w, h), RefTransform(f, w, h, flags));
    }
  }
  TakeLogs();
}

TEST_F(PipelineTest, RgbxIsCopiedExactlyIncludingFourthByte) {
  const Bytes f = SendRgbx(7, 3, 11);
  EXPECT_EQ(FrontFrame(7, 3), f);
  // A longer buffer: only the frame's bytes are taken.
  Bytes longer = RandomBytes(7 * 3 * 4 + 100, 12);
  ProcessBuffer(longer.data(), 7, 3, longer.size(), PIXEL_FORMAT_RGBX,
                static_cast<Transformation>(0));
  EXPECT_EQ(FrontFrame(7, 3), Bytes(longer.begin(), longer.begin() + 7 * 3 * 4));
}

TEST_F(PipelineTest, BuffersAlternate) {
  // A 3x1 NV21 frame leaves its last pixel unwritten, so it shows what the
  // back buffer held: the frame before the previous one.
  const Bytes a = SendRgbx(3, 1, 21);
  const Bytes b = SendRgbx(3, 1, 22);
  EXPECT_EQ(FrontFrame(3, 1), b);
  Bytes nv21 = RandomBytes(5, 23);
  ProcessBuffer(nv21.data(), 3, 1, nv21.size(), PIXEL_FORMAT_NV21, static_cast<Transformation>(0));
  const Bytes front = FrontFrame(3, 1);
  ASSERT_EQ(front.size(), 12u);
  EXPECT_EQ(Bytes(front.begin() + 8, front.end()), Bytes(a.begin() + 8, a.end()));
  // And the one after it lands in the buffer that held b.
  Bytes nv21b = RandomBytes(5, 24);
  ProcessBuffer(nv21b.data(), 3, 1, nv21b.size(), PIXEL_FORMAT_NV21,
                static_cast<Transformation>(0));
  const Bytes front2 = FrontFrame(3, 1);
  EXPECT_EQ(Bytes(front2.begin() + 8, front2.end()), Bytes(b.begin() + 8, b.end()));
}

TEST_F(PipelineTest, HalfTurnOfRgbFrame) {
  const int w = 5, h = 3;
  Bytes rgb = RandomBytes(w * h * 3, 31);
  ProcessBuffer(rgb.data(), w, h, rgb.size(), PIXEL_FORMAT_RGB, static_cast<Transformation>(24));
  Bytes want(w * h * 4);
  for (int p = 0; p < w * h; ++p) {
    const int q = w * h - 1 - p;
    want[p * 4] = rgb[q * 3], want[p * 4 + 1] = rgb[q * 3 + 1], want[p * 4 + 2] = rgb[q * 3 + 2];
    want[p * 4 + 3] = 255;
  }
  EXPECT_EQ(FrontFrame(w, h), want);
}

// Each format's exported converter (null: the RGBX copy) and its input
// bytes per pixel, times two.
struct FormatConverter {
  PixelFormats format;
  void (*convert)(const unsigned char*, unsigned char*, int, int);
  size_t bytesPerPixelTimes2;
};
const FormatConverter kFormatConverters[] = {
    {PIXEL_FORMAT_RAW, RAWToRGBA, 2},   {PIXEL_FORMAT_YUV, YUV420ToRGBA, 3},
    {PIXEL_FORMAT_NV12, NV12ToRGBA, 3}, {PIXEL_FORMAT_NV21, NV21ToRGBA, 3},
    {PIXEL_FORMAT_RGB, RGBToRGBA, 6},   {PIXEL_FORMAT_RGB565, RGB565ToRGBA, 4},
    {PIXEL_FORMAT_RGBX, nullptr, 8},
};

// Frames of 4 MiB and more with a single flip read their source rows from
// the bottom up, fetching the next row ahead; an odd width ends each row on
// an odd pixel. With streaming rows, flipped frames whose width is a
// multiple of 8 are streamed instead, read in order, and so are the YUV
// formats' unflipped frames with the AVX-512 rows (which stream widths of a
// multiple of 16). RGBX frames are read in order
// (LargeRgbxFramesInEveryOrientation).
TEST_F(PipelineTest, FramesOf4MiBAndMore) {
  const int h = 1025;
  // Rows that never stream (an odd width), and rows that do where the CPU
  // can (1032 on 32-byte, 1024 on 64-byte boundaries).
  const struct {
    int width;
    std::vector<int> flags;
  } cases[] = {{1031, {0, 8, 16}}, {1032, {0, 8, 16, 24}}, {1024, {0, 8, 16, 24}}};
  uint32_t seed = 60;
  for (const FormatConverter& f : kFormatConverters) {
    if (f.convert == nullptr) continue;
    for (const auto& [w, flagList] : cases) {
      const Bytes in =
          RandomBytes(static_cast<size_t>(w + 1) * (h + 1) * f.bytesPerPixelTimes2 / 2, seed++);
      Bytes converted(static_cast<size_t>(w) * h * 4);
      f.convert(in.data(), converted.data(), w, h);
      for (int flags : flagList) {
        SCOPED_TRACE(testing::Message()
                     << PixelFormatToString(f.format) << " width " << w << " flags " << flags);
        ProcessBuffer(const_cast<uint8_t*>(in.data()), w, h, static_cast<unsigned>(in.size()),
                      f.format, static_cast<Transformation>(flags));
        EXPECT_EQ(FrontFrame(w, h), RefTransform(converted, w, h, flags));
      }
    }
  }
  TakeLogs();
  TakeCallbacks();
}

// ProcessBuffer must equal the exported converter followed by the transform,
// for every format, flag and odd or one-pixel size.
TEST_F(PipelineTest, EveryFormatAndFlagEqualsConvertThenTransform) {
  // Up to 71 wide, so that the SIMD row kernels' blocks and ragged ends are
  // reached too.
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 4}, {4, 1},  {5, 1}, {3, 3},
                                       {6, 4}, {9, 5}, {33, 7}, {71, 3}};
  uint32_t seed = 40;
  for (const FormatConverter& f : kFormatConverters) {
    for (const auto& [w, h] : sizes) {
      for (int flags : {0, 8, 16, 24}) {
        // Generous input: sizing is checked elsewhere.
        Bytes in = RandomBytes(static_cast<size_t>(w + 2) * (h + 2) * 4, seed++);
        // Prime the back buffer so the NV21 unwritten pixel is known: two
        // identical frames make both buffers equal. Random, so that where a
        // mirrored frame puts that pixel's old bytes shows.
        Bytes prime = RandomBytes(static_cast<size_t>(w) * h * 4, seed++);
        for (int k = 0; k < 2; ++k)
          ProcessBuffer(prime.data(), w, h, prime.size(), PIXEL_FORMAT_RGBX,
                        static_cast<Transformation>(0));
        Bytes want = prime;
        if (f.convert) {
          f.convert(in.data(), want.data(), w, h);
        } else {
          std::memcpy(want.data(), in.data(), want.size());
        }
        ApplyTransformation(want.data(), w, h, static_cast<Transformation>(flags));
        ProcessBuffer(in.data(), w, h, in.size(), f.format, static_cast<Transformation>(flags));
        EXPECT_EQ(FrontFrame(w, h), want)
            << PixelFormatToString(f.format) << " " << w << "x" << h << " flags " << flags;
      }
    }
  }
  TakeLogs();
  TakeCallbacks();
}

// A refused frame changes nothing: no resize, no conversion, no callback.
void ExpectRefused(const std::vector<LogLine>& logs, const LogLine& line, const Bytes& front) {
  EXPECT_EQ(logs, std::vector<LogLine>{line});
  EXPECT_TRUE(TakeCallbacks().empty());
  EXPECT_EQ(FrontFrame(4, 4), front);
  EXPECT_TRUE(TakeLogs().empty());
}

TEST_F(PipelineTest, RefusalsKeepThePreviousFrame) {
  const Bytes front = SendRgbx(4, 4, 51);
  TakeCallbacks();
  TakeLogs();
  Bytes data = RandomBytes(1 << 16, 52);
  const unsigned len = static_cast<unsigned>(data.size());
  const struct {
    void* data;
    int w, h;
    int format;
    LogLine line;
  } cases[] = {
      {nullptr, 4, 4, 0, Error("Null pointer passed as input")},
      {nullptr, 8, 8, 99, Error("Null pointer passed as input")},
      // Unsupported formats, at the same size and at a new one.
      {data.data(), 4, 4, 7, Error("Unsupported pixel format: 7")},
      {data.data(), 8, 8, 7, Error("Unsupported pixel format: 7")},
      {data.data(), 8, 8, -1, Error("Unsupported pixel format: -1")},
      {data.data(), 8, 8, 8, Error("Unsupported pixel format: 8")},
      // Sizes outside the contract.
      {data.data(), -1, 4, 0, Error(Format(
           "Invalid frame size %dx%d: must be non-negative with width*height*4 below 4 GiB", -1, 4))},
      {data.data(), 4, -1, 6, Error(Format(
           "Invalid frame size %dx%d: must be non-negative with width*height*4 below 4 GiB", 4, -1))},
      {data.data(), -2, -2, 0, Error(Format(
           "Invalid frame size %dx%d: must be non-negative with width*height*4 below 4 GiB", -2, -2))},
      {data.data(), 65536, 16384, 0, Error(Format(
           "Invalid frame size %dx%d: must be non-negative with width*height*4 below 4 GiB", 65536,
           16384))},
  };
  for (const auto& c : cases) {
    ProcessBuffer(c.data, c.w, c.h, len, static_cast<PixelFormats>(c.format),
                  static_cast<Transformation>(0));
    SCOPED_TRACE(c.line.message);
    ExpectRefused(TakeLogs(), c.line, front);
  }
}

TEST_F(PipelineTest, ShortInputIsRefusedAtTheBytesTheFormatReaches) {
  // Bytes reached come from the reference's indexing (convert_test pins
  // those values by hand).
  const struct {
    PixelFormats format;
    int w, h;
  } cases[] = {
      {PIXEL_FORMAT_RAW, 3, 3},  {PIXEL_FORMAT_RGB, 3, 3},  {PIXEL_FORMAT_RGB565, 3, 3},
      {PIXEL_FORMAT_RGBX, 3, 3}, {PIXEL_FORMAT_YUV, 4, 2},  {PIXEL_FORMAT_NV12, 4, 2},
      {PIXEL_FORMAT_NV21, 4, 2}, {PIXEL_FORMAT_YUV, 3, 3},  {PIXEL_FORMAT_NV12, 3, 3},
      {PIXEL_FORMAT_NV21, 3, 3}, {PIXEL_FORMAT_YUV, 3, 1},  {PIXEL_FORMAT_NV12, 3, 1},
      // One row of odd width: the last pixel is skipped unread.
      {PIXEL_FORMAT_NV21, 3, 1}, {PIXEL_FORMAT_YUV, 1, 1},  {PIXEL_FORMAT_NV12, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(PixelFormatToString(c.format)) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    const unsigned reach =
        static_cast<unsigned>(vantrel_test::RefBytesReached(c.format, c.w, c.h));
    const Bytes front = SendRgbx(4, 4, 60);
    TakeCallbacks();
    TakeLogs();
    // Exactly sized heap input: reading past it faults under AddressSanitizer.
    std::vector<uint8_t> exact(reach);
    ProcessBuffer(exact.data(), c.w, c.h, reach - 1, c.format, static_cast<Transformation>(0));
    ExpectRefused(TakeLogs(),
                  Error(Format("Input too short for %s %dx%d: %u bytes given, %u needed",
                               PixelFormatToString(c.format), c.w, c.h, reach - 1, reach)),
                  front);
    ProcessBuffer(exact.data(), c.w, c.h, reach, c.format, static_cast<Transformation>(0));
    EXPECT_EQ(TakeCallbacks().size(), 1u);
    TakeLogs();
  }
}

TEST_F(PipelineTest, ZeroWidthIsNotRefused) {
  Bytes data(16);
  ProcessBuffer(data.data(), 0, 5, data.size(), PIXEL_FORMAT_NV12, static_cast<Transformation>(0));
  const auto logs = TakeLogs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0], Debug("Resized buffers to new size: 0"));
  // The back buffer's address is the library's own; check around it.
  const std::string prefix = Format("Invalid parameters: nv12=%p, rgba=", static_cast<void*>(data.data()));
  EXPECT_EQ(logs[1].message.rfind(prefix, 0), 0u) << logs[1].message;
  EXPECT_NE(logs[1].message.find(", width=0, height=5"), std::string::npos) << logs[1].message;
  EXPECT_EQ(TakeCallbacks(), (std::vector<CallbackCall>{{7, 0, 5, 1}}));
  // Same size again: no reallocation.
  ProcessBuffer(data.data(), 5, 0, data.size(), PIXEL_FORMAT_RAW, static_cast<Transformation>(0));
  EXPECT_TRUE(TakeLogs().empty());
  EXPECT_EQ(TakeCallbacks(), (std::vector<CallbackCall>{{7, 5, 0, 0}}));
}

TEST_F(PipelineTest, AllocateBuffersIfNeededReportsReallocation) {
  // The fixture left 5x5 frames (100 bytes) in the store.
  EXPECT_FALSE(AllocateBuffersIfNeeded(100));
  EXPECT_TRUE(TakeLogs().empty());
  EXPECT_TRUE(AllocateBuffersIfNeeded(16));
  EXPECT_EQ(TakeLogs(), std::vector<LogLine>{Debug("Resized buffers to new size: 16")});
  EXPECT_TRUE(AllocateBuffersIfNeeded(400));
  EXPECT_TRUE(AllocateBuffersIfNeeded(0));
  EXPECT_EQ(TakeLogs(), (std::vector<LogLine>{Debug("Resized buffers to new size: 400"),
                                              Debug("Resized buffers to new size: 0")}));
  // Zero-byte buffers exist: a render event compares sizes and logs.
  SetTexture(reinterpret_cast<void*>(uintptr_t{3}), 1, 1);
  GetRenderEventFunc()(0);
  SetTexture(nullptr, 0, 0);
  EXPECT_EQ(TakeLogs(),
            std::vector<LogLine>{Error("Buffer size is smaller than required texture size 0 = 4")});
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
}

// ---------------------------------------------------------------------------
// Callback slot

class CallbackSlotTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeCallbacks(); }
  void TearDown() override {
    UnregisterTextureUpdateCallback(0, Record);
    UnregisterTextureUpdateCallback(0, OtherCallback);
  }
};

TEST_F(CallbackSlotTest, RegisterNotifyUnregister) {
  NotifyTextureUpdate(1, 1, 1);
  EXPECT_TRUE(TakeCallbacks().empty());
  RegisterTextureUpdateCallback(7, Record);
  NotifyTextureUpdate(640, 480, 1);
  EXPECT_EQ(TakeCallbacks(), (std::vector<CallbackCall>{{7, 640, 480, 1}}));
  UnregisterTextureUpdateCallback(7, OtherCallback);  // not registered: no change
  NotifyTextureUpdate(2, 2, 0);
  EXPECT_EQ(TakeCallbacks(), (std::vector<CallbackCall>{{7, 2, 2, 0}}));
  UnregisterTextureUpdateCallback(99, Record);  // the identifier plays no part
  NotifyTextureUpdate(3, 3, 0);
  EXPECT_TRUE(TakeCallbacks().empty());
}

TEST_F(CallbackSlotTest, NewRegistrationReplacesOldWithItsIdentifier) {
  RegisterTextureUpdateCallback(1, OtherCallback);
  RegisterTextureUpdateCallback(2, Record);
  NotifyTextureUpdate(4, 5, 0);
  EXPECT_EQ(TakeCallbacks(), (std::vector<CallbackCall>{{2, 4, 5, 0}}));
  RegisterTextureUpdateCallback(3, nullptr);  // empties the slot
  NotifyTextureUpdate(4, 5, 0);
  EXPECT_TRUE(TakeCallbacks().empty());
}

// Callbacks that use the slot functions on themselves, from both kinds of
// caller: a host thread's NotifyTextureUpdate and the pipeline (which holds
// the producers' lock).
int reentrantCalls = 0;
int reentrantDepth = 0;
void SelfUnregistering(int id, int w, int h, int changed) {
  ++reentrantCalls;
  Record(id, w, h, changed);
  if (reentrantDepth++ == 0) {
    NotifyTextureUpdate(0, 0, 0);                            // nested call, still registered
    UnregisterTextureUpdateCallback(id, SelfUnregistering);  // must not wait for itself
    NotifyTextureUpdate(0, 0, 0);                            // slot empty now
    RegisterTextureUpdateCallback(9, Record);
  }
  --reentrantDepth;
}

TEST_F(CallbackSlotTest, SlotFunctionsWorkFromInsideTheCallback) {
  for (bool fromPipeline : {false, true}) {
    SCOPED_TRACE(fromPipeline ? "pipeline" : "notify");
    reentrantCalls = 0;
    Bytes f(4 * 4);
    // Same size as the frame below, so the pipeline reports no change.
    ProcessBuffer(f.data(), 2, 2, f.size(), PIXEL_FORMAT_RGBX, static_cast<Transformation>(0));
    TakeCallbacks();
    RegisterTextureUpdateCallback(4, SelfUnregistering);
    if (fromPipeline) {
      ProcessBuffer(f.data(), 2, 2, f.size(), PIXEL_FORMAT_RGBX, static_cast<Transformation>(0));
    } else {
      NotifyTextureUpdate(2, 2, 1);
    }
    EXPECT_EQ(reentrantCalls, 2);
    NotifyTextureUpdate(8, 8, 0);
    const std::vector<CallbackCall> want = {
        {4, 2, 2, fromPipeline ? 0 : 1}, {4, 0, 0, 0}, {9, 8, 8, 0}};
    EXPECT_EQ(TakeCallbacks(), want);
    UnregisterTextureUpdateCallback(0, Record);
  }
  TakeLogs();
}

// ---------------------------------------------------------------------------
// Threads

std::atomic<bool> unregisteredReturned{false};
std::atomic<int> callsAfterUnregister{0};
std::atomic<int> callsInside{0};
std::atomic<int> slowCalls{0};

void SlowCallback(int, int, int, int) {
  callsInside.fetch_add(1);
  if (unregisteredReturned.load()) callsAfterUnregister.fetch_add(1);
  slowCalls.fetch_add(1);
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  // Still inside: an unregistration that returned now broke its promise.
  if (unregisteredReturned.load()) callsAfterUnregister.fetch_add(1);
  callsInside.fetch_sub(1);
}

TEST(CallbackThreads, UnregisterWaitsForCallsInFlightAndNoneStartAfter) {
  for (int round = 0; round < 20; ++round) {
    unregisteredReturned = false;
    slowCalls = 0;
    RegisterTextureUpdateCallback(round, SlowCallback);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Two producers through the pipeline, one host thread notifying.
    for (int p = 0; p < 2; ++p) {
      threads.emplace_back([&, p] {
        Bytes f(8 * 8 * 4, static_cast<uint8_t>(p));
        while (!stop.load())
          ProcessBuffer(f.data(), 8, 8, f.size(), PIXEL_FORMAT_RGBX,
                        static_cast<Transformation>(p * 8));
      });
    }
    threads.emplace_back([&] {
      while (!stop.load()) NotifyTextureUpdate(1, 1, 0);
    });
    while (slowCalls.load() < 5) std::this_thread::yield();
    UnregisterTextureUpdateCallback(0, SlowCallback);
    EXPECT_EQ(callsInside.load(), 0) << "returned while a call was in progress";
    unregisteredReturned = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(callsAfterUnregister.load(), 0) << "round " << round;
  }
  TakeLogs();
}

// A host thread's callback may take the store's hand-over lock (SetTexture)
// while a producer, holding the producers' lock, is about to read the slot.
thread_local bool onHostThread = false;
void CallbackTakingFrameLock(int, int w, int h, int) {
  if (onHostThread) SetTexture(nullptr, w, h);
}

TEST(CallbackThreads, NoLockOrderCycleWithSetTextureFromHostCallback) {
  RegisterTextureUpdateCallback(1, CallbackTakingFrameLock);
  std::atomic<bool> stop{false};
  std::thread host([&] {
    onHostThread = true;
    while (!stop.load()) NotifyTextureUpdate(2, 2, 0);
  });
  Bytes f(16 * 16 * 4);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int frames = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    ProcessBuffer(f.data(), 16, 16, f.size(), PIXEL_FORMAT_RGBX, static_cast<Transformation>(0));
    ++frames;
  }
  stop = true;
  host.join();
  UnregisterTextureUpdateCallback(1, CallbackTakingFrameLock);
  EXPECT_GT(frames, 0);
  TakeLogs();
}

// ---------------------------------------------------------------------------
// Frame lending

struct Loan {
  const unsigned char* pixels = nullptr;
  int width = -7, height = -7;
  unsigned long long sequence = 12345;
  int got = 0;
};
Loan Acquire() {
  Loan l;
  l.got = AcquireNewestFrame(&l.pixels, &l.width, &l.height, &l.sequence);
  return l;
}
Bytes LentBytes(const Loan& l) {
  return Bytes(l.pixels, l.pixels + static_cast<size_t>(l.width) * l.height * 4);
}

class LendingTest : public PipelineTest {
 protected:
  void TearDown() override {
    ReleaseNewestFrame();
    SetTexture(nullptr, 0, 0);
    PipelineTest::TearDown();
  }
};

TEST_F(LendingTest, LentFrameIsTheNewestAndSequenceCountsFrames) {
  const Bytes a = SendRgbx(6, 4, 70);
  const Loan first = Acquire();
  ASSERT_EQ(first.got, 1);
  EXPECT_EQ(first.width, 6);
  EXPECT_EQ(first.height, 4);
  EXPECT_EQ(LentBytes(first), a);
  ReleaseNewestFrame();
  // Three accepted frames and two refused ones: three more.
  SendRgbx(6, 4, 71);
  ProcessBuffer(nullptr, 6, 4, 96, PIXEL_FORMAT_RGBX, static_cast<Transformation>(0));
  SendRgbx(3, 2, 72);
  Bytes shortInput(10);
  ProcessBuffer(shortInput.data(), 6, 4, 10, PIXEL_FORMAT_RGBX, static_cast<Transformation>(0));
  const Bytes d = SendRgbx(2, 5, 73, 24);
  const Loan second = Acquire();
  ASSERT_EQ(second.got, 1);
  EXPECT_EQ(second.sequence, first.sequence + 3);
  EXPECT_EQ(second.width, 2);
  EXPECT_EQ(second.height, 5);
  Bytes want = d;
  ApplyTransformation(want.data(), 2, 5, static_cast<Transformation>(24));
  EXPECT_EQ(LentBytes(second), want);
  TakeLogs();
}

// Zero-size frames are frames: while one is lent, the next ones still take
// the third buffer and are published.
TEST_F(LendingTest, ZeroSizeFramesWhileOneIsLentArePublished) {
  SendRgbx(2, 2, 90);
  Bytes none(4);
  ProcessBuffer(none.data(), 0, 2, 0, PIXEL_FORMAT_RGBX, static_cast<Transformation>(0));
  const Loan held = Acquire();
  ASSERT_EQ(held.got, 1);
  EXPECT_EQ(held.width, 0);
  for (int k = 0; k < 2; ++k) {
    ProcessBuffer(none.data(), 0, 2, 0, PIXEL_FORMAT_RGBX, static_cast<Transformation>(0));
  }
  ReleaseNewestFrame();
  const Loan next = Acquire();
  ASSERT_EQ(next.got, 1);
  EXPECT_EQ(next.sequence, held.sequence + 2);
  TakeLogs();
  TakeCallbacks();
}

TEST_F(LendingTest, OneFrameAtATime) {
  SendRgbx(4, 4, 80);
  const Loan held = Acquire();
  ASSERT_EQ(held.got, 1);
  SendRgbx(4, 4, 81);
  // From this thread and from another: 0, outputs untouched.
  for (bool otherThread : {false, true}) {
    Loan again;
    auto call = [&again] { again = Acquire(); };
    if (otherThread) {
      std::thread(call).join();
    } else {
      call();
    }
    EXPECT_EQ(again.got, 0);
    EXPECT_EQ(again.pixels, nullptr);
    EXPECT_EQ(again.width, -7);
    EXPECT_EQ(again.height, -7);
    EXPECT_EQ(again.sequence, 12345u);
  }
  ReleaseNewestFrame();
  ReleaseNewestFrame();  // nothing lent: no effect
  const Loan next = Acquire();
  ASSERT_EQ(next.got, 1);
  EXPECT_EQ(next.sequence, held.sequence + 1);
}

// Frames of the same size, of other sizes, refusals and resizes: the lent
// frame stays valid and unchanged (freed or rewritten, ASan or the
// comparison would show it), and producers never wait for the holder.
TEST_F(LendingTest, LentFrameOutlivesFramesAndResizes) {
  const Bytes a = SendRgbx(16, 8, 90);
  const Loan held = Acquire();
  ASSERT_EQ(held.got, 1);
  ASSERT_EQ(LentBytes(held), a);
  EXPECT_TRUE(FinishesSoon([] {
    Bytes big = RandomBytes(64 * 48 * 4, 91);
    for (int k = 0; k < 20; ++k) {
      const int w = k % 3 == 0 ? 64 : 16, h = k % 3 == 0 ? 48 : 8;
      ProcessBuffer(big.data(), w, h, static_cast<unsigned>(w * h * 4), PIXEL_FORMAT_RGBX,
                    static_cast<Transformation>(k % 4 * 8));
    }
    AllocateBuffersIfNeeded(12);
    AllocateBuffersIfNeeded(0);
    ProcessBuffer(big.data(), 0, 3, 0, PIXEL_FORMAT_RGB, static_cast<Transformation>(0));
  })) << "a producer waited for the holder";
  EXPECT_EQ(LentBytes(held), a);
  ReleaseNewestFrame();
  const Loan next = Acquire();
  ASSERT_EQ(next.got, 1);
  EXPECT_EQ(next.width, 0);
  EXPECT_EQ(next.height, 3);
  EXPECT_EQ(next.sequence, held.sequence + 21);
  TakeLogs();
  TakeCallbacks();
}

// While a frame is lent the render event uploads that frame, once; after the
// release it uploads the newest.
TEST_F(LendingTest, RenderEventWhileLentUploadsTheLentFrame) {
  const Bytes a = SendRgbx(8, 2, 100);
  const Loan held = Acquire();
  ASSERT_EQ(held.got, 1);
  const Bytes b = SendRgbx(8, 2, 101);
  SetTexture(reinterpret_cast<void*>(uintptr_t{2}), 8, 2);
  vtest::TakeGlCalls();
  auto uploads = [] {
    std::vector<Bytes> out;
    for (auto& c : vtest::TakeGlCalls())
      if (c.kind == vtest::GlCall::kTexSubImage) out.push_back(c.pixels);
    return out;
  };
  GetRenderEventFunc()(0);
  EXPECT_EQ(uploads(), std::vector<Bytes>{a});
  GetRenderEventFunc()(0);
  EXPECT_TRUE(uploads().empty()) << "the texture already holds the lent frame";
  ReleaseNewestFrame();
  GetRenderEventFunc()(0);
  EXPECT_EQ(uploads(), std::vector<Bytes>{b});
  GetRenderEventFunc()(0);
  EXPECT_TRUE(uploads().empty());

  // Lent while it is the newest: uploaded once, not again after the release.
  const Bytes c = SendRgbx(8, 2, 102);
  ASSERT_EQ(Acquire().got, 1);
  GetRenderEventFunc()(0);
  EXPECT_EQ(uploads(), std::vector<Bytes>{c});
  ReleaseNewestFrame();
  GetRenderEventFunc()(0);
  EXPECT_TRUE(uploads().empty());
}

// ---------------------------------------------------------------------------
// The library called from inside the callback of a frame

enum class Inner { kProcessBuffer, kAllocate, kSetTextureAndRender, kAcquire, kNotify };

struct InnerCase {
  const char* name;
  Inner inner;
  std::vector<LogLine> logs;  // lines the inner call writes
};

Inner innerCall;
bool innerDone = false;
Bytes innerUploaded;
unsigned long long innerSequence = 0;
bool innerAllocated = true;

void CallingBack(int id, int w, int h, int changed) {
  Record(id, w, h, changed);
  if (innerDone) return;  // the nested NotifyTextureUpdate comes back here
  innerDone = true;
  Bytes other(8 * 8 * 4, 0x33);
  switch (innerCall) {
    case Inner::kProcessBuffer:
      ProcessBuffer(other.data(), 8, 8, other.size(), PIXEL_FORMAT_RGBX,
                    static_cast<Transformation>(0));
      break;
    case Inner::kAllocate: innerAllocated = AllocateBuffersIfNeeded(8 * 8 * 4); break;
    case Inner::kSetTextureAndRender:
      SetTexture(reinterpret_cast<void*>(uintptr_t{4}), w, h);
      GetRenderEventFunc()(0);
      for (auto& c : vtest::TakeGlCalls())
        if (c.kind == vtest::GlCall::kTexSubImage) innerUploaded = c.pixels;
      SetTexture(nullptr, 0, 0);
      break;
    case Inner::kAcquire: {
      Loan l = Acquire();
      if (l.got == 1) {
        innerUploaded = LentBytes(l);
        innerSequence = l.sequence;
        ReleaseNewestFrame();
      }
      break;
    }
    case Inner::kNotify: NotifyTextureUpdate(1, 2, 0); break;
  }
}

const InnerCase kInnerCases[] = {
    {"ProcessBuffer is refused", Inner::kProcessBuffer,
     {Error("Frame refused: delivered from inside the texture update callback")}},
    {"AllocateBuffersIfNeeded is refused", Inner::kAllocate,
     {Error("AllocateBuffersIfNeeded refused: called from inside the texture update callback")}},
    {"SetTexture and the render event upload the frame", Inner::kSetTextureAndRender, {}},
    {"the frame can be borrowed", Inner::kAcquire, {}},
    {"NotifyTextureUpdate calls the callback again", Inner::kNotify, {}},
};

TEST_F(PipelineTest, CallsFromInsideTheFrameCallbackNeverDeadlock) {
  for (const InnerCase& c : kInnerCases) {
    SCOPED_TRACE(c.name);
    const Bytes before = SendRgbx(4, 2, 110);
    RegisterTextureUpdateCallback(5, CallingBack);
    TakeLogs();
    TakeCallbacks();
    innerCall = c.inner;
    innerDone = false;
    innerUploaded.clear();
    innerAllocated = true;
    const Bytes frame = RandomBytes(4 * 2 * 4, 111);
    ASSERT_TRUE(FinishesSoon([&frame] {
      ProcessBuffer(const_cast<uint8_t*>(frame.data()), 4, 2, frame.size(), PIXEL_FORMAT_RGBX,
                    static_cast<Transformation>(0));
    })) << "deadlock";
    EXPECT_EQ(TakeLogs(), c.logs);
    std::vector<CallbackCall> want = {{5, 4, 2, 0}};
    if (c.inner == Inner::kNotify) want.push_back({5, 1, 2, 0});
    EXPECT_EQ(TakeCallbacks(), want);
    // The frame was published before its callback ran; a refused inner
    // frame or resize changed nothing.
    EXPECT_EQ(FrontFrame(4, 2), frame);
    if (c.inner == Inner::kAllocate) EXPECT_FALSE(innerAllocated);
    if (c.inner == Inner::kSetTextureAndRender || c.inner == Inner::kAcquire) {
      EXPECT_EQ(innerUploaded, frame);
    }
    RegisterTextureUpdateCallback(7, Record);
    (void)before;
  }
  vtest::TakeGlCalls();
}

// Several threads borrow frames while producers deliver frames of two sizes
// and a render thread uploads: one loan at a time, every lent frame whole
// and unchanged until released, sequences never going back on a thread.
// Under ThreadSanitizer a producer writing a lent buffer is a reported race.
TEST(LendingThreads, AcquireAndReleaseFromSeveralThreads) {
  std::atomic<bool> stop{false};
  std::atomic<int> holders{0};
  std::atomic<long> loans{0}, failures{0}, overlaps{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < 2; ++p) {
    threads.emplace_back([&, p] {
      Bytes f(12 * 10 * 4);
      for (uint32_t k = 0; !stop.load(); ++k) {
        const int w = (k + p) % 5 == 0 ? 12 : 6, h = w == 12 ? 10 : 5;
        const uint8_t v = static_cast<uint8_t>(k * 2 + p);
        std::memset(f.data(), v, f.size());
        ProcessBuffer(f.data(), w, h, static_cast<unsigned>(w * h * 4), PIXEL_FORMAT_RGBX,
                      static_cast<Transformation>(0));
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop.load()) {
      SetTexture(reinterpret_cast<void*>(uintptr_t{3}), 6, 5);
      GetRenderEventFunc()(0);
      vtest::TakeGlCalls();
    }
  });
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      unsigned long long last = 0;
      while (!stop.load()) {
        const Loan l = Acquire();
        if (l.got != 1) {
          std::this_thread::yield();
          continue;
        }
        if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
        const bool sized = (l.width == 6 && l.height == 5) || (l.width == 12 && l.height == 10);
        const Bytes first = sized ? LentBytes(l) : Bytes();
        bool ok = sized && l.sequence >= last;
        for (uint8_t b : first) ok = ok && b == first[0];  // one whole frame
        std::this_thread::yield();
        ok = ok && LentBytes(l) == first;  // unchanged while lent
        if (!ok) failures.fetch_add(1);
        last = l.sequence;
        loans.fetch_add(1);
        holders.fetch_sub(1);  // before the release, so the next loan may start
        ReleaseNewestFrame();
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  stop = true;
  for (auto& t : threads) t.join();
  SetTexture(nullptr, 0, 0);
  EXPECT_GT(loans.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(overlaps.load(), 0) << "two frames lent at once";
  TakeLogs();
}

}  // namespace
