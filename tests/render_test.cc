// The render event against recorded GL calls: when it uploads, what it
// uploads, and when it refuses.
//
// Library state (frame store, texture target) is process-wide. ctest runs
// every case in its own process; run as one binary, the cases still hold
// because each sends the frames it depends on first. Only the "no frame yet"
// case needs a process that has never seen a frame and is defined first.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Vantrel.h"
#include "support/gl_intercept.h"
#include "support/log_capture.h"

namespace {

using vtest::GlCall;
using vtest::LogLine;

bool framesSent = false;

void* Handle(uintptr_t name) { return reinterpret_cast<void*>(name); }

void Fire(int eventId = 0) { GetRenderEventFunc()(eventId); }

// Sends one RGBX frame (copied unchanged, no mirror) and returns its bytes,
// which become the front frame.
std::vector<uint8_t> SendFrame(int width, int height, uint8_t seed) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::vector<uint8_t> frame(n + 1);  // never empty, so data() is non-null
  for (size_t k = 0; k < n; ++k) frame[k] = static_cast<uint8_t>(k * 7 + seed + (k >> 10));
  framesSent = true;
  ProcessBuffer(frame.data(), width, height, static_cast<unsigned>(n), PIXEL_FORMAT_RGBX,
                static_cast<Transformation>(0));
  frame.resize(n);
  return frame;
}

std::string SizeError(unsigned bufferBytes, unsigned textureBytes) {
  return vtest::Format("Buffer size is smaller than required texture size %u = %u", bufferBytes,
                       textureBytes);
}

// Checks one bind of `name` followed by one full upload of `pixels`.
void ExpectUpload(const std::vector<GlCall>& calls, size_t at, unsigned name, int width,
                  int height, const std::vector<uint8_t>& pixels) {
  ASSERT_GE(calls.size(), at + 2);
  const GlCall& bind = calls[at];
  EXPECT_EQ(bind.kind, GlCall::kBind);
  EXPECT_EQ(bind.target, unsigned{GL_TEXTURE_2D});
  EXPECT_EQ(bind.texture, name);
  const GlCall& up = calls[at + 1];
  ASSERT_EQ(up.kind, GlCall::kTexSubImage);
  EXPECT_EQ(up.target, unsigned{GL_TEXTURE_2D});
  EXPECT_EQ(up.level, 0);
  EXPECT_EQ(up.x, 0);
  EXPECT_EQ(up.y, 0);
  EXPECT_EQ(up.width, width);
  EXPECT_EQ(up.height, height);
  EXPECT_EQ(up.format, unsigned{GL_RGBA});
  EXPECT_EQ(up.type, unsigned{GL_UNSIGNED_BYTE});
  // The intercept copies only non-empty uploads.
  if (width > 0 && height > 0) {
    ASSERT_EQ(up.pixels.size(), pixels.size());
    EXPECT_TRUE(up.pixels == pixels) << "uploaded bytes differ from the front frame";
  }
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTexture(nullptr, 0, 0);
    vtest::TakeGlCalls();
    vtest::ClearLogs();
  }
  void TearDown() override { SetTexture(nullptr, 0, 0); }

  // Drops what sending frames logged (the resize DEBUG lines).
  static void Quiet() {
    vtest::TakeGlCalls();
    vtest::ClearLogs();
  }
};

// Must run before anything else in the process has sent a frame.
TEST_F(RenderTest, TextureButNoFrameYetDoesNothing) {
  if (framesSent) GTEST_SKIP() << "needs a process that has not processed a frame yet";
  for (auto [w, h] : {std::pair{640, 480}, {0, 0}, {0, 480}}) {
    SetTexture(Handle(5), w, h);
    for (int id : {0, 1, -1}) Fire(id);
  }
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
  EXPECT_TRUE(vtest::TakeLogs().empty());
}

TEST_F(RenderTest, RenderEventFunctionIsStable) {
  const RenderEventFunc f = GetRenderEventFunc();
  ASSERT_NE(f, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(GetRenderEventFunc(), f);
}

TEST_F(RenderTest, NoTextureDoesNothing) {
  SendFrame(64, 48, 1);
  Quiet();
  // No texture at all, then a 0 handle with a size that would mismatch: the
  // handle is checked before the sizes, so not even the size error appears.
  Fire(0);
  SetTexture(nullptr, 320, 240);
  Fire(0);
  Fire(7);
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
  EXPECT_TRUE(vtest::TakeLogs().empty());
}

TEST_F(RenderTest, EveryEventUploadsTheFrontFrame) {
  const std::vector<uint8_t> a = SendFrame(640, 480, 3);
  SetTexture(Handle(11), 640, 480);
  Quiet();
  // No new frame between events: each event still binds and uploads once.
  for (int k = 0; k < 3; ++k) Fire();
  std::vector<GlCall> calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), 6u);
  for (size_t k = 0; k < 3; ++k) ExpectUpload(calls, 2 * k, 11, 640, 480, a);

  // Two frames between events: only the newest is uploaded.
  SendFrame(640, 480, 4);
  const std::vector<uint8_t> c = SendFrame(640, 480, 5);
  ASSERT_NE(a, c);
  Fire();
  calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), 2u);
  ExpectUpload(calls, 0, 11, 640, 480, c);
  EXPECT_TRUE(vtest::TakeLogs().empty());
}

TEST_F(RenderTest, HandleZeroStopsUploads) {
  const std::vector<uint8_t> a = SendFrame(320, 240, 9);
  SetTexture(Handle(3), 320, 240);
  Quiet();
  Fire();
  std::vector<GlCall> calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), 2u);
  ExpectUpload(calls, 0, 3, 320, 240, a);

  SetTexture(nullptr, 320, 240);
  Fire();
  SendFrame(320, 240, 10);
  vtest::ClearLogs();
  Fire();
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
  EXPECT_TRUE(vtest::TakeLogs().empty());
}

struct Size {
  int w, h;
};

struct MatchCase {
  const char* name;
  std::vector<Size> frames;  // sent in order; the last is the front frame
  Size texture;
  unsigned textureName;
  bool uploads;
  unsigned frontBytes, textureBytes;  // for the refusal line
};

// Frame and texture sizes are compared in bytes only.
const MatchCase kMatchCases[] = {
    {"same size", {{320, 240}, {640, 480}}, {640, 480}, 21, true, 0, 0},
    {"texture smaller", {{640, 480}}, {320, 240}, 22, false, 1228800, 307200},
    {"texture larger", {{640, 480}, {320, 240}}, {640, 480}, 23, false, 307200, 1228800},
    {"same bytes, transposed", {{480, 640}}, {640, 480}, 24, true, 0, 0},
    {"odd size", {{33, 17}}, {33, 17}, 25, true, 0, 0},
    {"texture one pixel short", {{33, 17}}, {32, 17}, 26, false, 2244, 2176},
    {"zero-width frame after larger ones", {{640, 480}, {320, 240}, {0, 480}}, {640, 480}, 27,
     false, 0, 1228800},
    {"zero frame, zero-width texture", {{64, 48}, {0, 0}}, {0, 480}, 28, true, 0, 0},
    {"zero frame, zero-height texture", {{64, 48}, {0, 0}}, {640, 0}, 29, true, 0, 0},
    {"zero frame, zero texture", {{64, 48}, {0, 7}}, {0, 0}, 30, true, 0, 0},
    {"large handle value", {{16, 16}}, {16, 16}, 0x7FFFFFFFu, true, 0, 0},
    // 65536*16384*4 wraps to 0 in 32 bits, and -1*-1*4 to 4: neither may
    // pass for the stored frame's size. The line shows the 32-bit value.
    {"texture bytes wrap to 0", {{64, 48}, {0, 0}}, {65536, 16384}, 31, false, 0, 0},
    {"negative texture size", {{1, 1}}, {-1, -1}, 32, false, 4, 4},
};

// The event identifier is the host's own; none changes the behaviour.
const int kEventIds[] = {0, 1, -1, 42, INT_MAX, INT_MIN};

TEST_F(RenderTest, UploadsOnlyWhenFrameAndTextureBytesMatch) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> front;
    uint8_t seed = 40;
    for (const Size& f : c.frames) front = SendFrame(f.w, f.h, seed++);
    SetTexture(Handle(c.textureName), c.texture.w, c.texture.h);
    Quiet();
    for (int id : kEventIds) {
      SCOPED_TRACE(testing::Message() << "event id " << id);
      Fire(id);
      const std::vector<GlCall> calls = vtest::TakeGlCalls();
      const std::vector<LogLine> logs = vtest::TakeLogs();
      if (c.uploads) {
        ASSERT_EQ(calls.size(), 2u);
        ExpectUpload(calls, 0, c.textureName, c.texture.w, c.texture.h, front);
        EXPECT_TRUE(logs.empty());
      } else {
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(logs, std::vector<LogLine>{vtest::Error(SizeError(c.frontBytes, c.textureBytes))});
      }
    }
  }
}

}  // namespace
