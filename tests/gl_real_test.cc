// The whole road through a real GLES2 driver (Mesa llvmpipe on a surfaceless
// EGL display): frames in each format and orientation go through
// ProcessBuffer, the callback reports sizes, the host makes a texture of
// that size, the render event uploads, and the texture read back through a
// framebuffer must equal a frame computed here independently.
#include <gtest/gtest.h>

// GLES 3 names for the host's unpack state; the context may be either.
#include <GLES3/gl3.h>
#include <android/log.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Vantrel.h"
#include "hostkit/egl_host.h"
#include "support/log_capture.h"
#include "support/reference.h"

namespace {

// ---- The host: callback records, the GL thread acts ---------------------

constexpr int kCallbackId = 77;

struct Reported {
  int calls = 0;
  int id = 0, width = 0, height = 0, sizeChanged = 0;
};
Reported reported;

// Runs on the producer's thread inside ProcessBuffer: it only records.
void OnTextureUpdate(int id, int width, int height, int sizeChanged) {
  reported = {reported.calls + 1, id, width, height, sizeChanged};
}

struct Case {
  PixelFormats format;
  int flags;
  int width, height;
};

// Grouped by size, so the texture is recreated at every group boundary.
const Case kCases[] = {
    {PIXEL_FORMAT_NV21, 0, 64, 48},     {PIXEL_FORMAT_NV21, 8, 64, 48},
    {PIXEL_FORMAT_NV21, 16, 64, 48},    {PIXEL_FORMAT_NV21, 24, 64, 48},
    {PIXEL_FORMAT_YUV, 0, 64, 48},      {PIXEL_FORMAT_NV12, 8, 64, 48},
    {PIXEL_FORMAT_RAW, 16, 64, 48},     {PIXEL_FORMAT_RGB, 24, 64, 48},
    {PIXEL_FORMAT_RGB565, 8, 64, 48},   {PIXEL_FORMAT_RGBX, 16, 64, 48},
    {PIXEL_FORMAT_YUV, 24, 30, 22},     {PIXEL_FORMAT_NV12, 0, 30, 22},
    {PIXEL_FORMAT_RGB565, 24, 33, 17},  {PIXEL_FORMAT_RAW, 8, 33, 17},
    {PIXEL_FORMAT_NV21, 16, 33, 17},    {PIXEL_FORMAT_YUV, 8, 33, 17},
    {PIXEL_FORMAT_NV12, 24, 33, 17},    {PIXEL_FORMAT_RGB, 0, 1, 1},
    {PIXEL_FORMAT_RGBX, 24, 640, 480},  {PIXEL_FORMAT_NV21, 24, 640, 480},
    {PIXEL_FORMAT_YUV, 8, 640, 480},    {PIXEL_FORMAT_RGB565, 16, 640, 480},
    // Same byte count as 640x480 but other dimensions: no size change is
    // reported, yet the host must still notice the new shape.
    {PIXEL_FORMAT_NV12, 8, 480, 640},
};

void* Handle(unsigned name) { return reinterpret_cast<void*>(static_cast<uintptr_t>(name)); }

std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                            int w) {
  for (size_t k = 0; k < got.size() && k < want.size(); ++k) {
    if (got[k] != want[k]) {
      const size_t px = k / 4;
      char buf[160];
      std::snprintf(buf, sizeof buf, "first difference at row %zu col %zu channel %zu: got %u, want %u",
                    px / w, px % w, k % 4, got[k], want[k]);
      return buf;
    }
  }
  return "sizes differ";
}

class GlRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!hostkit::CreateEglHost(&host_, &why)) {
      GTEST_SKIP() << "no surfaceless EGL/GLES2 context here: " << why;
    }
    RegisterTextureUpdateCallback(kCallbackId, OnTextureUpdate);
    vtest::ClearLogs();
  }
  void TearDown() override {
    UnregisterTextureUpdateCallback(kCallbackId, OnTextureUpdate);
    SetTexture(nullptr, 0, 0);
    hostkit::DeleteTexture(texture_);
    hostkit::DestroyEglHost(&host_);
  }

  hostkit::EglHost host_;
  unsigned texture_ = 0;
  int texW_ = 0, texH_ = 0;
};

TEST_F(GlRealTest, TextureHoldsTheConvertedMirroredFrame) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  int recreated = 0;
  long long previousBytes = -1;  // unknown before the first frame

  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << PixelFormatToString(c.format) << " flags " << c.flags
                                    << " " << c.width << "x" << c.height);
    // Every format reads less than 4 bytes per pixel.
    std::vector<uint8_t> src(static_cast<size_t>(c.width) * c.height * 4);
    for (uint8_t& b : src) b = static_cast<uint8_t>(byte(rng));

    const int callsBefore = reported.calls;
    ProcessBuffer(src.data(), c.width, c.height, static_cast<unsigned>(src.size()), c.format,
                  static_cast<Transformation>(c.flags));
    ASSERT_EQ(reported.calls, callsBefore + 1) << "one callback per processed frame";
    EXPECT_EQ(reported.id, kCallbackId);
    EXPECT_EQ(reported.width, c.width);
    EXPECT_EQ(reported.height, c.height);
    const long long bytes = 4LL * c.width * c.height;
    if (previousBytes >= 0) EXPECT_EQ(reported.sizeChanged, bytes != previousBytes ? 1 : 0);
    previousBytes = bytes;

    // Back on the GL thread: a texture of the reported size.
    if (reported.width != texW_ || reported.height != texH_) {
      SetTexture(nullptr, 0, 0);
      hostkit::DeleteTexture(texture_);
      texture_ = hostkit::CreateRgbaTexture(reported.width, reported.height);
      ASSERT_NE(texture_, 0u);
      texW_ = reported.width;
      texH_ = reported.height;
      SetTexture(Handle(texture_), texW_, texH_);
      ++recreated;
    }
    GetRenderEventFunc()(c.flags);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::vector<uint8_t> got;
    std::string why;
    ASSERT_TRUE(hostkit::ReadRgbaTexture(texture_, texW_, texH_, &got, &why)) << why;
    const std::vector<uint8_t> want = vantrel_test::RefFrame(c.format, src.data(), c.width, c.height, c.flags);
    ASSERT_TRUE(got == want) << FirstDifference(got, want, c.width);
  }
  EXPECT_EQ(recreated, 6);
  for (const vtest::LogLine& l : vtest::TakeLogs()) {
    EXPECT_NE(l.priority, ANDROID_LOG_ERROR) << l.message;
  }
}

// A host that leaves hostile unpack state behind, on a real GLES 2 and a
// real GLES 3 context: odd widths make a wrong alignment or row length read
// past the stored frame (a heap-buffer-overflow in the driver under ASan) and
// skew the texture's rows. The texture must equal the frame, and the host
// must find its state as it left it.
struct HostileState {
  const char* name;
  int alignment;
  int rowLength, skipRows, skipPixels;  // GLES 3, or GLES 2 with GL_EXT_unpack_subimage
  bool unpackBuffer;                    // GLES 3 only: a bound GL_PIXEL_UNPACK_BUFFER
};

const HostileState kHostileStates[] = {
    {"alignment 1", 1, 0, 0, 0, false},
    {"alignment 2", 2, 0, 0, 0, false},
    {"alignment 8", 8, 0, 0, 0, false},
    {"row length", 4, 50, 0, 0, false},
    {"row length 29", 4, 29, 0, 0, false},
    {"skip rows and pixels", 4, 0, 2, 3, false},
    {"unpack buffer bound", 4, 0, 0, 0, true},
    {"all of them", 8, 50, 2, 3, true},
};

struct UnpackState {
  GLint alignment, rowLength, skipRows, skipPixels, unpackBuffer, texture;
  bool operator==(const UnpackState& o) const {
    return alignment == o.alignment && rowLength == o.rowLength && skipRows == o.skipRows &&
           skipPixels == o.skipPixels && unpackBuffer == o.unpackBuffer && texture == o.texture;
  }
};
std::ostream& operator<<(std::ostream& os, const UnpackState& s) {
  return os << "{alignment " << s.alignment << ", row length " << s.rowLength << ", skip rows "
            << s.skipRows << ", skip pixels " << s.skipPixels << ", unpack buffer "
            << s.unpackBuffer << ", texture " << s.texture << "}";
}

// What the context has: GLES 3's row and skip state comes to GLES 2 with
// GL_EXT_unpack_subimage (same names and values), the unpack buffer only
// with GLES 3.
struct UnpackKinds {
  bool rows, buffer;
};

UnpackKinds ContextUnpackKinds(bool gles3) {
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const bool subimage = ext != nullptr && std::strstr(ext, "GL_EXT_unpack_subimage") != nullptr;
  return {gles3 || subimage, gles3};
}

UnpackState ReadUnpackState(UnpackKinds k) {
  UnpackState s{};
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.alignment);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
  if (k.rows) {
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &s.skipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &s.skipPixels);
  }
  if (k.buffer) glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.unpackBuffer);
  return s;
}

void ApplyUnpackState(const UnpackState& s, UnpackKinds k) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, s.alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
  if (k.rows) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s.rowLength);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, s.skipRows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, s.skipPixels);
  }
  if (k.buffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(s.unpackBuffer));
}

// Mesa fixes a process's GLES version at its first context, so each version
// runs as its own test (ctest gives every test its own process).
void HostileUnpackState(int version) {
  {
    hostkit::EglHost host;
    std::string why;
    if (!hostkit::CreateEglHost(&host, &why, version)) {
      GTEST_SKIP() << "no surfaceless GLES " << version << " context here (an earlier test in "
                   << "this process may have fixed another version): " << why;
    }
    const char* glVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(glVersion, nullptr);
    const bool gles3 = std::string(glVersion).rfind("OpenGL ES 3", 0) == 0;
    if (gles3 != (version == 3)) {
      const std::string got = glVersion;
      hostkit::DestroyEglHost(&host);
      GTEST_SKIP() << "got " << got << ": an earlier test in this process fixed the version";
    }
    const UnpackKinds kinds = ContextUnpackKinds(gles3);
    // Mesa's GLES 2 offers the extension, as many phone drivers do.
    EXPECT_TRUE(kinds.rows) << "GL_EXT_unpack_subimage missing: row-length cases not run";
    const UnpackState defaults = ReadUnpackState(kinds);

    GLuint hostTexture = hostkit::CreateRgbaTexture(4, 4);
    GLuint unpackBuffer = 0;
    if (gles3) {
      glGenBuffers(1, &unpackBuffer);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
      const std::vector<uint8_t> junk(64 * 1024, 0xEE);
      glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(junk.size()), junk.data(),
                   GL_STATIC_DRAW);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    std::mt19937 rng(7 + version);
    for (const HostileState& h : kHostileStates) {
      const bool needsRows = h.rowLength != 0 || h.skipRows != 0 || h.skipPixels != 0;
      if ((needsRows && !kinds.rows) || (h.unpackBuffer && !kinds.buffer)) continue;
      for (auto [w, hgt] : {std::pair{3, 3}, {33, 17}, {1, 1}, {7, 2}, {13, 7}}) {
        SCOPED_TRACE(testing::Message() << h.name << ", " << w << "x" << hgt);
        // Exactly the frame's bytes: nothing to over-read into.
        std::vector<uint8_t> frame(static_cast<size_t>(w) * hgt * 4);
        for (uint8_t& b : frame) b = static_cast<uint8_t>(rng());
        ProcessBuffer(frame.data(), w, hgt, static_cast<unsigned>(frame.size()),
                      PIXEL_FORMAT_RGBX, static_cast<Transformation>(0));
        const unsigned texture = hostkit::CreateRgbaTexture(w, hgt);
        ASSERT_NE(texture, 0u);
        SetTexture(Handle(texture), w, hgt);

        const UnpackState hostile{h.alignment,
                                  h.rowLength,
                                  h.skipRows,
                                  h.skipPixels,
                                  h.unpackBuffer ? static_cast<GLint>(unpackBuffer) : 0,
                                  static_cast<GLint>(hostTexture)};
        ApplyUnpackState(hostile, kinds);
        ASSERT_EQ(ReadUnpackState(kinds), hostile);
        GetRenderEventFunc()(0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(ReadUnpackState(kinds), hostile) << "host GL state not restored";

        ApplyUnpackState(defaults, kinds);
        std::vector<uint8_t> got;
        ASSERT_TRUE(hostkit::ReadRgbaTexture(texture, w, hgt, &got, &why)) << why;
        EXPECT_TRUE(got == frame) << FirstDifference(got, frame, w);
        SetTexture(nullptr, 0, 0);
        hostkit::DeleteTexture(texture);
      }
    }
    if (unpackBuffer != 0) glDeleteBuffers(1, &unpackBuffer);
    hostkit::DeleteTexture(hostTexture);
    hostkit::DestroyEglHost(&host);
  }
}

TEST(GlRealHostState, HostileUnpackStateGles2) { HostileUnpackState(2); }
TEST(GlRealHostState, HostileUnpackStateGles3) { HostileUnpackState(3); }

// An event fired with no context current cannot upload: the frame must reach
// the texture at the next event that has one.
TEST_F(GlRealTest, EventWithoutCurrentContextLeavesTheFrameDue) {
  const int w = 13, h = 7;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4);
  for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(k * 5 + 1);
  texture_ = hostkit::CreateRgbaTexture(w, h);
  ASSERT_NE(texture_, 0u);
  ProcessBuffer(frame.data(), w, h, static_cast<unsigned>(frame.size()), PIXEL_FORMAT_RGBX,
                static_cast<Transformation>(0));
  SetTexture(Handle(texture_), w, h);
  hostkit::ReleaseEglHostCurrent(host_);
  GetRenderEventFunc()(0);
  ASSERT_TRUE(hostkit::MakeEglHostCurrent(host_));
  GetRenderEventFunc()(0);
  std::vector<uint8_t> got;
  std::string why;
  ASSERT_TRUE(hostkit::ReadRgbaTexture(texture_, w, h, &got, &why)) << why;
  EXPECT_TRUE(got == frame) << FirstDifference(got, frame, w);
}

// A cube map's name does not bind as GL_TEXTURE_2D; the upload would then
// overwrite the 2D texture the host has bound.
TEST_F(GlRealTest, CubeMapNameLeavesTheHostsTextureAlone) {
  const int w = 4, h = 4;
  std::vector<uint8_t> hostPixels(static_cast<size_t>(w) * h * 4, 0x5A);
  texture_ = hostkit::CreateRgbaTexture(w, h);
  ASSERT_NE(texture_, 0u);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, hostPixels.data());
  GLuint cube = 0;
  glGenTextures(1, &cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glBindTexture(GL_TEXTURE_2D, texture_);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  std::vector<uint8_t> frame(hostPixels.size(), 0xC3);
  ProcessBuffer(frame.data(), w, h, static_cast<unsigned>(frame.size()), PIXEL_FORMAT_RGBX,
                static_cast<Transformation>(0));
  vtest::ClearLogs();
  SetTexture(Handle(cube), w, h);
  GetRenderEventFunc()(0);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(texture_)) << "host's binding not kept";
  // The failed bind is the host's error to see, as its own call would be.
  while (glGetError() != GL_NO_ERROR) {
  }
  int errors = 0;
  for (const vtest::LogLine& l : vtest::TakeLogs()) errors += l.priority == ANDROID_LOG_ERROR;
  EXPECT_EQ(errors, 1);
  std::vector<uint8_t> got;
  std::string why;
  ASSERT_TRUE(hostkit::ReadRgbaTexture(texture_, w, h, &got, &why)) << why;
  EXPECT_TRUE(got == hostPixels) << "the frame overwrote the host's bound texture";
  glDeleteTextures(1, &cube);
}

}  // namespace
