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

// Calls of one upload: bind, upload, and the host's binding put back.
constexpr size_t kUploadCalls = 3;

// Checks one bind of `name`, one full upload of `pixels` and the rebind of
// the texture the host had bound (`hostTexture`).
void ExpectUpload(const std::vector<GlCall>& calls, size_t at, unsigned name, int width,
                  int height, const std::vector<uint8_t>& pixels, unsigned hostTexture = 0) {
  ASSERT_GE(calls.size(), at + kUploadCalls);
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
  const GlCall& rebind = calls[at + 2];
  EXPECT_EQ(rebind.kind, GlCall::kBind);
  EXPECT_EQ(rebind.target, unsigned{GL_TEXTURE_2D});
  EXPECT_EQ(rebind.texture, hostTexture);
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

TEST_F(RenderTest, UploadsEachFrameOnceAndAgainAfterSetTexture) {
  const std::vector<uint8_t> a = SendFrame(640, 480, 3);
  SetTexture(Handle(11), 640, 480);
  Quiet();
  // No new frame between events: only the first uploads.
  for (int k = 0; k < 3; ++k) Fire();
  std::vector<GlCall> calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), kUploadCalls);
  ExpectUpload(calls, 0, 11, 640, 480, a);

  // SetTexture, even with the same values, makes the next event upload.
  SetTexture(Handle(11), 640, 480);
  Fire();
  Fire();
  calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), kUploadCalls);
  ExpectUpload(calls, 0, 11, 640, 480, a);

  // Two frames between events: only the newest is uploaded, once.
  SendFrame(640, 480, 4);
  const std::vector<uint8_t> c = SendFrame(640, 480, 5);
  ASSERT_NE(a, c);
  Fire();
  Fire();
  calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), kUploadCalls);
  ExpectUpload(calls, 0, 11, 640, 480, c);

  // Another texture of the same size holds nothing yet.
  SetTexture(Handle(12), 640, 480);
  Fire();
  calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), kUploadCalls);
  ExpectUpload(calls, 0, 12, 640, 480, c);
  EXPECT_TRUE(vtest::TakeLogs().empty());
}

TEST_F(RenderTest, HandleZeroStopsUploads) {
  const std::vector<uint8_t> a = SendFrame(320, 240, 9);
  SetTexture(Handle(3), 320, 240);
  Quiet();
  Fire();
  std::vector<GlCall> calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), kUploadCalls);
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
      // Each event uploads again only after a SetTexture.
      SetTexture(Handle(c.textureName), c.texture.w, c.texture.h);
      Fire(id);
      const std::vector<GlCall> calls = vtest::TakeGlCalls();
      const std::vector<LogLine> logs = vtest::TakeLogs();
      if (c.uploads) {
        ASSERT_EQ(calls.size(), kUploadCalls);
        ExpectUpload(calls, 0, c.textureName, c.texture.w, c.texture.h, front);
        EXPECT_TRUE(logs.empty());
      } else {
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(logs, std::vector<LogLine>{vtest::Error(SizeError(c.frontBytes, c.textureBytes))});
      }
    }
  }
}

// The host's unpack state must not skew the upload or read past the frame
// (the intercept reads rows at the stride that state gives), and is put back.
struct HostGlCase {
  const char* name;
  vtest::FakeGlState host;
};

vtest::FakeGlState Host(const char* version, int alignment, int rowLength = 0, int skipRows = 0,
                        int skipPixels = 0, unsigned unpackBuffer = 0, unsigned texture = 0,
                        bool unpackSubimage = false) {
  vtest::FakeGlState s;
  s.version = version;
  s.unpackAlignment = alignment;
  s.unpackRowLength = rowLength;
  s.unpackSkipRows = skipRows;
  s.unpackSkipPixels = skipPixels;
  s.unpackBuffer = unpackBuffer;
  s.boundTexture = texture;
  s.unpackSubimage = unpackSubimage;
  return s;
}

const HostGlCase kHostGlCases[] = {
    {"GLES 2, alignment 8", Host("OpenGL ES 2.0 Mesa", 8, 0, 0, 0, 0, 77)},
    {"GLES 2, alignment 1", Host("OpenGL ES 2.0", 1)},
    {"GLES 2, alignment 2", Host("OpenGL ES 2.0", 2, 0, 0, 0, 0, 5)},
    // A GLES 2 context has no row length; the library must not touch it.
    {"GLES 2 with GLES 3 values unseen", Host("OpenGL ES 2.0", 8, 5, 1, 1, 3)},
    {"GLES 2 with GL_EXT_unpack_subimage, row length 29",
     Host("OpenGL ES 2.0", 4, 29, 0, 0, 0, 0, true)},
    {"GLES 2 with GL_EXT_unpack_subimage, skips",
     Host("OpenGL ES 2.0 Mesa", 8, 0, 2, 3, 0, 6, true)},
    {"GLES 3, row length and skips", Host("OpenGL ES 3.0 Mesa", 8, 9, 2, 1, 0, 6)},
    {"GLES 3.2, unpack buffer bound", Host("OpenGL ES 3.2", 2, 0, 0, 0, 4, 8)},
    {"GLES 3, everything hostile", Host("OpenGL ES 3.1", 8, 40, 3, 7, 12, 13)},
};

TEST_F(RenderTest, HostUnpackStateIsOverriddenForTheUploadAndRestored) {
  const vtest::FakeGlState defaults;
  for (const HostGlCase& c : kHostGlCases) {
    for (auto [w, h] : {std::pair{3, 3}, {33, 17}, {1, 5}, {13, 7}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << w << "x" << h);
      const std::vector<uint8_t> frame = SendFrame(w, h, static_cast<uint8_t>(w + h));
      SetTexture(Handle(40), w, h);
      Quiet();
      vtest::SetFakeGlState(c.host);
      Fire();
      const vtest::FakeGlState after = vtest::GetFakeGlState();
      vtest::SetFakeGlState(defaults);
      const std::vector<GlCall> calls = vtest::TakeGlCalls();
      const GlCall* up = nullptr;
      for (const GlCall& call : calls)
        if (call.kind == GlCall::kTexSubImage) up = &call;
      ASSERT_NE(up, nullptr);
      EXPECT_TRUE(up->pixels == frame) << "upload skewed by the host's unpack state";
      EXPECT_EQ(up->state.unpackAlignment, 4);
      EXPECT_EQ(up->state.boundTexture, 40u);
      const bool gles3 = std::string(c.host.version).rfind("OpenGL ES 3", 0) == 0;
      if (gles3 || c.host.unpackSubimage) {
        EXPECT_EQ(up->state.unpackRowLength, 0);
        EXPECT_EQ(up->state.unpackSkipRows, 0);
        EXPECT_EQ(up->state.unpackSkipPixels, 0);
      } else {
        EXPECT_EQ(up->state.unpackRowLength, c.host.unpackRowLength);
      }
      EXPECT_EQ(up->state.unpackBuffer, gles3 ? 0u : c.host.unpackBuffer);
      EXPECT_TRUE(after == c.host) << "host GL state not restored";
      ASSERT_EQ(calls.size(), kUploadCalls);
      ExpectUpload(calls, 0, 40, w, h, frame, c.host.boundTexture);
    }
  }
}

// Without a current context glGetIntegerv answers nothing: the event must
// make no GL call and leave the frame to upload at the next event.
TEST_F(RenderTest, EventWithoutContextLeavesTheFrameDue) {
  const std::vector<uint8_t> frame = SendFrame(6, 4, 3);
  SetTexture(Handle(42), 6, 4);
  Quiet();
  vtest::FakeGlState none = Host(nullptr, 4);
  none.answersQueries = false;
  vtest::SetFakeGlState(none);
  Fire();
  Fire();
  vtest::SetFakeGlState(vtest::FakeGlState{});
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
  Fire();
  ExpectUpload(vtest::TakeGlCalls(), 0, 42, 6, 4, frame);
  EXPECT_TRUE(vtest::TakeLogs().empty());
}

// A cube map's name fails to bind as GL_TEXTURE_2D: the upload would land in
// the texture the host had bound.
TEST_F(RenderTest, NameOfAnotherTargetUploadsNothing) {
  const std::vector<uint8_t> frame = SendFrame(5, 2, 4);
  SetTexture(Handle(43), 5, 2);
  Quiet();
  vtest::FakeGlState host = Host("OpenGL ES 3.0", 4, 0, 0, 0, 0, 7);
  host.otherTargetTexture = 43;
  for (int event = 0; event < 2; ++event) {
    SCOPED_TRACE(testing::Message() << "event " << event);
    vtest::SetFakeGlState(host);
    Fire();
    EXPECT_TRUE(vtest::GetFakeGlState() == host) << "host GL state not restored";
    for (const GlCall& call : vtest::TakeGlCalls()) EXPECT_NE(call.kind, GlCall::kTexSubImage);
    EXPECT_EQ(vtest::TakeLogs(),
              std::vector<LogLine>{
                  vtest::Error("Texture 43 is not a 2D texture of this context: nothing uploaded")});
  }
  // Once the host names a 2D texture the frame arrives.
  vtest::SetFakeGlState(vtest::FakeGlState{});
  SetTexture(Handle(44), 5, 2);
  Fire();
  ExpectUpload(vtest::TakeGlCalls(), 0, 44, 5, 2, frame);
}

// GL names are 32-bit; a wider handle must not be truncated into a name.
TEST_F(RenderTest, HandleWiderThan32BitsIsRefused) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "pointers are 32-bit here";
  SendFrame(3, 2, 5);
  SetTexture(Handle(45), 3, 2);
  Fire();
  Quiet();
  const uint64_t wide = (uint64_t{1} << 32) + 46;
  SetTexture(Handle(static_cast<uintptr_t>(wide)), 3, 2);
  EXPECT_EQ(vtest::TakeLogs(),
            std::vector<LogLine>{vtest::Error(vtest::Format(
                "SetTexture refused: handle %p is not a 32-bit GL texture name",
                Handle(static_cast<uintptr_t>(wide))))});
  // The refused call changed nothing: texture 45 still holds the frame.
  Fire();
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
}

// Already bound by the host: bound again for the upload, nothing to put back.
TEST_F(RenderTest, TextureTheHostHadBoundStaysBound) {
  const std::vector<uint8_t> frame = SendFrame(5, 3, 1);
  SetTexture(Handle(41), 5, 3);
  Quiet();
  vtest::FakeGlState host;
  host.boundTexture = 41;
  vtest::SetFakeGlState(host);
  Fire();
  EXPECT_TRUE(vtest::GetFakeGlState() == host);
  vtest::SetFakeGlState(vtest::FakeGlState{});
  const std::vector<GlCall> calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].texture, 41u);
  EXPECT_TRUE(calls[1].pixels == frame);
}

}  // namespace
