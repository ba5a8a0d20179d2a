// Streams: each entry against its stream-0 counterpart, frame info, the
// refusals, Close waiting for calls in progress, and eight streams with
// their own producer and render threads beside a thread that opens and
// closes streams. The GL here is this file's: a context per thread that
// records which texture each upload reached.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Vantrel_vulkan.h"
#include "support/log_capture.h"
#include "support/reference.h"

// ---- Live heap blocks --------------------------------------------------------
namespace {
// Counts heap blocks taken through the replaced global operators and not yet given back. It is
// atomic because any thread may allocate. EightStreamsStayApart compares it before and after its
// run; memory taken straight from malloc is not counted.
std::atomic<long> liveBlocks{0};
void* Take(size_t n, size_t align) {
  // Plain new passes an alignment of 0 and so goes to malloc, where a request for no bytes becomes
  // one byte. aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at
  // alignment 64 become 128.
  void* p = align <= alignof(std::max_align_t)
                ? std::malloc(n ? n : 1)
                : std::aligned_alloc(align, (n + align - 1) / align * align);
  // A failed allocation is not counted, since no delete will ever follow it.
  if (p != nullptr) liveBlocks.fetch_add(1);
  return p;
}
void Give(void* p) {
  // Deleting null is legal and must not lower the count, as no block was ever counted for it.
  if (p == nullptr) return;
  liveBlocks.fetch_sub(1);
  // free accepts blocks from both malloc and aligned_alloc, so one function serves each form of
  // delete.
  std::free(p);
}
}  // namespace

void* operator new(size_t n) {
  if (void* p = Take(n, 0)) return p;
  throw std::bad_alloc();
}
// Forwarding to the single-object form keeps the throw on failure and counts the block once.
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Take(n, 0); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Take(n, 0); }
void* operator new(size_t n, std::align_val_t a) {
  if (void* p = Take(n, static_cast<size_t>(a))) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(n, static_cast<size_t>(a));
}
// Every delete form must be replaced along with the new forms: a block that left through a default
// delete would never be counted down. Size and alignment can be ignored because Give needs only
// the pointer.
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Give(p); }

// ---- A GL context per thread ---------------------------------------------------
namespace {
// One recorded glTexSubImage2D call. The pixels are copied, so a test can inspect them after the
// caller has reused or freed its buffer.
struct GlUpload {
  unsigned texture;
  int width, height;
  std::vector<uint8_t> pixels;
};
// Being per thread, the binding and the upload list act as separate contexts and need no lock. A
// test sees only the uploads made on its own thread.
thread_local unsigned boundTexture = 0;
thread_local std::vector<GlUpload> uploads;
// Run inside glTexSubImage2D, while the library uploads.
std::function<void()> duringUpload;
}  // namespace

extern "C" {
GL_APICALL const GLubyte* GL_APIENTRY glGetString(GLenum name) {
  return reinterpret_cast<const GLubyte*>(name == GL_VERSION ? "OpenGL ES 2.0" : "");
}
// Handing back the real binding lets a caller that saves and restores it end up where it began.
// Names other than these two leave the output untouched.
GL_APICALL void GL_APIENTRY glGetIntegerv(GLenum name, GLint* data) {
  if (name == GL_UNPACK_ALIGNMENT) *data = 4;
  if (name == GL_TEXTURE_BINDING_2D) *data = static_cast<GLint>(boundTexture);
}
GL_APICALL void GL_APIENTRY glPixelStorei(GLenum, GLint) {}
GL_APICALL void GL_APIENTRY glBindBuffer(GLenum, GLuint) {}
GL_APICALL void GL_APIENTRY glBindTexture(GLenum, GLuint texture) { boundTexture = texture; }
// Offsets, format and type are ignored: the source is read as tightly packed pixels of four bytes,
// width * height * 4 in all.
GL_APICALL void GL_APIENTRY glTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei width,
                                            GLsizei height, GLenum, GLenum, const void* pixels) {
  const auto* p = static_cast<const uint8_t*>(pixels);
  uploads.push_back({boundTexture, width, height,
                     std::vector<uint8_t>(p, p + static_cast<size_t>(width) * height * 4)});
  // The hook runs after the copy is recorded, on the uploading thread and before the GL call
  // returns, so whatever it sends cannot change the recorded pixels.
  if (duringUpload) duringUpload();
}
}

namespace {

using vtest::TakeLogs;

// Taking the log also empties it, so each call counts only the lines written since the last one.
// Tests rely on this to tie an error line to the call just before it.
int ErrorLines() {
  int n = 0;
  for (const vtest::LogLine& l : TakeLogs()) n += l.priority == 6 ? 1 : 0;
  return n;
}

// Frames whose every pixel names its stream and its number: (stream, n,
// n >> 8, 0xa5).
std::vector<uint8_t> NamedFrame(int stream, uint32_t n, int w, int h) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
  for (size_t p = 0; p < f.size(); p += 4) {
    // The casts keep the low byte only, so a name carries the stream modulo 256 and the number
    // modulo 65536. Stream 3, number 258 gives the bytes 3, 2, 1, 0xa5.
    f[p] = static_cast<uint8_t>(stream);
    f[p + 1] = static_cast<uint8_t>(n);
    f[p + 2] = static_cast<uint8_t>(n >> 8);
    f[p + 3] = 0xa5;
  }
  return f;
}
// The (stream, n & 0xffff) every pixel names, or -1 when they differ.
long NameOf(const uint8_t* px, size_t bytes) {
  if (bytes == 0) return -1;
  // Each later byte is compared with the same channel of the first pixel, so a single pixel from
  // another frame is enough to make the result -1.
  for (size_t p = 4; p < bytes; ++p) {
    if (px[p] != px[p % 4]) return -1;
  }
  // The bytes 3, 2, 1, 0xa5 give 3 << 16 | 2 | 256, which is 196866. A uniform frame with another
  // fourth byte was not made by NamedFrame and also gives -1.
  return px[3] == 0xa5 ? (px[0] << 16 | px[1] | px[2] << 8) : -1;
}

// The frame lives only for this call, so tests that look at the pixels later also depend on the
// library having finished with the source when the entry returns.
int SendNamed(int stream, uint32_t n, int w, int h, long long timestamp, unsigned long long tag) {
  const std::vector<uint8_t> f = NamedFrame(stream, n, w, h);
  return VantrelStreamProcessBuffer(stream, f.data(), static_cast<unsigned>(f.size()), w, h,
                                    PIXEL_FORMAT_RGBX, 0, timestamp, tag);
}

// Starts each test with an empty log and closes the streams that came through Open. A test that
// closes a stream itself calls VantrelStreamOpen directly or takes the id out of the list, so that
// it is not closed twice.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeLogs(); }
  void TearDown() override {
    for (int s : opened) VantrelStreamClose(s);
    // Drained after the closes, so that lines they write do not reach the next test.
    TakeLogs();
  }
  int Open() {
    const int s = VantrelStreamOpen();
    // Ids handed out start at 1, because stream 0 exists without being opened.
    EXPECT_GE(s, 1);
    opened.push_back(s);
    return s;
  }
  std::vector<int> opened;
};

// ---- Every entry is its stream-0 counterpart -------------------------------------

// The newest frame of a stream as lent, with its size.
struct Lent {
  // A width of -1 means nothing was lent. Two failed loans compare equal, which is why the test
  // below also demands a positive width.
  int width = -1, height = -1;
  std::vector<uint8_t> pixels;
  bool operator==(const Lent& o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
  }
};
Lent LendFrom(int stream) {
  Lent l;
  const unsigned char* px = nullptr;
  VantrelFrameInfo info{};
  // Only a result of 1 is a loan, and only a loan is followed by a release.
  if (VantrelStreamAcquireNewestFrame(stream, &px, &info) != 1) return l;
  l.width = info.width;
  l.height = info.height;
  // The copy must be made before the release, since the pixels are borrowed from the stream only
  // until then.
  l.pixels.assign(px, px + static_cast<size_t>(info.width) * info.height * 4);
  VantrelStreamReleaseNewestFrame(stream);
  return l;
}

TEST_F(StreamTest, EveryEntryIsBitExactWithStreamZero) {
  const int s = Open();
  // A fixed seed gives the same bytes on every run. The shift by 23 takes high bits of the state,
  // because the low bits of such a generator repeat after short periods.
  uint32_t rng = 7;
  auto bytes = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>((rng = rng * 1103515245u + 12345u) >> 23);
    return v;
  };
  // Odd sizes make the chroma planes round up: 37 x 23 gives 19 x 12 chroma samples.
  const int w = 37, h = 23;
  int cases = 0;
  // Feeds the same input to the plain entry and to the stream entry, then borrows the newest frame
  // of both and compares size and every byte. Both calls must come before the loans, as each
  // stream shows only its latest frame.
  auto same = [&](const std::string& name, const std::function<void()>& zero,
                  const std::function<int()>& stream) {
    zero();
    EXPECT_EQ(stream(), 1) << name;
    const Lent a = LendFrom(0), b = LendFrom(s);
    EXPECT_GT(a.width, 0) << name;
    EXPECT_TRUE(a == b) << name;
    ++cases;
  };
  for (int format = 0; format < 7; ++format) {
    for (int flags : {0, 8, 16, 24}) {
      // The source is sized by the reference for this format, so it holds as many bytes as a
      // conversion is expected to reach.
      std::vector<uint8_t> src =
          bytes(vantrel_test::RefBytesReached(static_cast<PixelFormats>(format), w, h));
      const unsigned n = static_cast<unsigned>(src.size());
      same(
          "ProcessBuffer " + std::to_string(format) + " flags " + std::to_string(flags),
          [&] {
            ProcessBuffer(src.data(), w, h, n, static_cast<PixelFormats>(format),
                          static_cast<Transformation>(flags));
          },
          [&] { return VantrelStreamProcessBuffer(s, src.data(), n, w, h, format, flags, 5, 6); });
    }
  }
  // The luma stride of 40 leaves three bytes of padding after each row, which must not show up in
  // the picture. The chroma stride of 38 is exactly 19 pairs.
  const int yStride = w + 3, uvStride = w + 1, cw = (w + 1) / 2, ch = (h + 1) / 2;
  const std::vector<uint8_t> y = bytes(static_cast<size_t>(h) * yStride);
  // The extra byte is there because one chroma plane starts at offset 1 of the shared buffer.
  const std::vector<uint8_t> uv = bytes(static_cast<size_t>(ch) * uvStride + 1);
  const int rgbaStride = w * 4 + 8;
  const std::vector<uint8_t> rgba = bytes(static_cast<size_t>(h) * rgbaStride);
  // Packed 4:2:2 stores pixels in pairs that share chroma, hence an even width here. A row takes
  // 76 bytes of its 82-byte stride.
  const int pw = 38, packedStride = pw * 2 + 6;
  const std::vector<uint8_t> packed = bytes(static_cast<size_t>(h) * packedStride);
  for (int rotation : {0, 90, 180, 270}) {
    for (int flags : {0, 8, 16, 24}) {
      const std::string at =
          " rotation " + std::to_string(rotation) + " flags " + std::to_string(flags);
      for (int cs = 0; cs < 4; ++cs) {
        // NV21-like: V then U, interleaved.
        const unsigned uvLen = static_cast<unsigned>((ch - 1) * uvStride + (cw - 1) * 2 + 1);
        same(
            "YUV planes cs " + std::to_string(cs) + at,
            [&] {
              ProcessYUVPlanes(y.data(), static_cast<unsigned>(y.size()), yStride, uv.data() + 1,
                               uvLen, uv.data(), uvLen, uvStride, 2, w, h, rotation, flags, cs);
            },
            [&] {
              return VantrelStreamProcessYUVPlanes(s, y.data(), static_cast<unsigned>(y.size()),
                                                   yStride, uv.data() + 1, uvLen, uv.data(), uvLen,
                                                   uvStride, 2, w, h, rotation, flags, cs, 1, 2);
            });
        for (int layout : {VANTREL_YUYV, VANTREL_UYVY}) {
          same(
              "packed 4:2:2 layout " + std::to_string(layout) + " cs " + std::to_string(cs) + at,
              [&] {
                ProcessPackedYUV422(packed.data(), static_cast<unsigned>(packed.size()),
                                    packedStride, pw, h, layout, rotation, flags, cs);
              },
              [&] {
                return VantrelStreamProcessPackedYUV422(
                    s, packed.data(), static_cast<unsigned>(packed.size()), packedStride, pw, h,
                    layout, rotation, flags, cs, 3, 4);
              });
        }
      }
      same(
          "RGBA plane" + at,
          [&] {
            ProcessRGBAPlane(rgba.data(), static_cast<unsigned>(rgba.size()), rgbaStride, w, h,
                             rotation, flags);
          },
          [&] {
            return VantrelStreamProcessRGBAPlane(s, rgba.data(), static_cast<unsigned>(rgba.size()),
                                                 rgbaStride, w, h, rotation, flags, 7, 8);
          });
    }
  }
  // Seven formats by four flags make 28. Each of the 16 rotation and flag pairs adds four colour
  // settings times three layouts (planes and two packed) plus one RGBA case, 236 in total. A loop
  // that silently ran short would miss this count.
  EXPECT_EQ(cases, 28 + 16 * (4 * 3 + 1));
  EXPECT_EQ(ErrorLines(), 0);
}

// ---- Frame info ---------------------------------------------------------------

TEST_F(StreamTest, FrameInfoPerStream) {
  const int a = Open(), b = Open();
  // The 99s make a stray write visible: a call that answers 0 must leave the caller's struct as it
  // was, which the memcmp checks.
  VantrelFrameInfo info{99, 99, 99, 99, 99};
  const VantrelFrameInfo untouched = info;
  EXPECT_EQ(VantrelStreamNewestFrameInfo(a, &info), 0);
  EXPECT_EQ(VantrelStreamTextureFrameInfo(a, &info), 0);
  EXPECT_EQ(VantrelStreamAcquireNewestFrame(a, nullptr, &info), 0);
  EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);

  // Sequences count per stream; the stamp is kept as given; a quarter turn
  // reports the turned size.
  EXPECT_EQ(SendNamed(a, 1, 6, 4, 1000, 0xfeedull << 40), 1);
  EXPECT_EQ(SendNamed(b, 1, 6, 4, -5, 0), 1);
  EXPECT_EQ(SendNamed(a, 2, 6, 4, 2000, ~0ull), 1);
  // Ten pixels of four bytes by three rows, sent with a quarter turn, so the frame must be
  // reported as 3 x 10.
  const std::vector<uint8_t> plane(10 * 4 * 3);
  EXPECT_EQ(VantrelStreamProcessRGBAPlane(b, plane.data(), static_cast<unsigned>(plane.size()), 40,
                                          10, 3, 90, 0, 77, 78),
            1);
  struct Want {
    int stream;
    unsigned long long sequence;
    long long timestamp;
    unsigned long long tag;
    int w, h;
  };
  // Both streams stand at sequence 2 after two frames each; a shared counter would have reached 4.
  for (const Want& want : {Want{a, 2, 2000, ~0ull, 6, 4}, Want{b, 2, 77, 78, 3, 10}}) {
    ASSERT_EQ(VantrelStreamNewestFrameInfo(want.stream, &info), 1);
    EXPECT_EQ(info.sequence, want.sequence);
    EXPECT_EQ(info.timestampNs, want.timestamp);
    EXPECT_EQ(info.tag, want.tag);
    EXPECT_EQ(info.width, want.w);
    EXPECT_EQ(info.height, want.h);
    const unsigned char* px = nullptr;
    VantrelFrameInfo lent{};
    ASSERT_EQ(VantrelStreamAcquireNewestFrame(want.stream, &px, &lent), 1);
    // The info handed out with a loan must match the separate query byte for byte, as no frame
    // arrives between the two calls.
    EXPECT_EQ(std::memcmp(&lent, &info, sizeof info), 0);
    VantrelStreamReleaseNewestFrame(want.stream);
  }

  // Stream 0: the plain entries store stamps of 0, and count too.
  const std::vector<uint8_t> f = NamedFrame(0, 5, 2, 2);
  ProcessBuffer(const_cast<uint8_t*>(f.data()), 2, 2, 16, PIXEL_FORMAT_RGBX,
                static_cast<Transformation>(0));
  ASSERT_EQ(VantrelStreamNewestFrameInfo(0, &info), 1);
  // Stream 0 lives for the whole process and may already hold frames from earlier tests, so only
  // the step from this number is checked.
  const unsigned long long first = info.sequence;
  EXPECT_GE(first, 1u);
  EXPECT_EQ(info.timestampNs, 0);
  EXPECT_EQ(info.tag, 0u);
  EXPECT_EQ(SendNamed(0, 6, 2, 2, 123, 456), 1);
  ASSERT_EQ(VantrelStreamNewestFrameInfo(0, &info), 1);
  EXPECT_EQ(info.sequence, first + 1);
  EXPECT_EQ(info.timestampNs, 123);
  EXPECT_EQ(ErrorLines(), 0);
}

// The texture's frame is the one uploaded, not one that arrived meanwhile.
TEST_F(StreamTest, TextureFrameInfoIsTheFrameUploaded) {
  const int s = Open();
  // The texture's GL name travels inside the pointer value, and 41 must come back as the bound
  // texture at the upload.
  VantrelStreamSetTexture(s, reinterpret_cast<void*>(uintptr_t{41}), 4, 2);
  ASSERT_EQ(SendNamed(s, 1, 4, 2, 10, 100), 1);
  duringUpload = [s] {
    duringUpload = nullptr;
    SendNamed(s, 2, 4, 2, 20, 200);
  };
  uploads.clear();
  // The event function takes the stream id and uploads before it returns, on this thread, so the
  // list can be read straight away.
  VantrelStreamRenderEventFunc()(s);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].texture, 41u);
  EXPECT_EQ(NameOf(uploads[0].pixels.data(), uploads[0].pixels.size()), s << 16 | 1);
  VantrelFrameInfo info{};
  ASSERT_EQ(VantrelStreamTextureFrameInfo(s, &info), 1);
  EXPECT_EQ(info.tag, 100u);
  EXPECT_EQ(info.sequence, 1u);
  // The newest frame and the texture's frame now differ: frame 2 arrived during the upload of
  // frame 1.
  ASSERT_EQ(VantrelStreamNewestFrameInfo(s, &info), 1);
  EXPECT_EQ(info.tag, 200u);
  // The next event uploads the newer frame; a SetTexture forgets.
  VantrelStreamRenderEventFunc()(s);
  ASSERT_EQ(VantrelStreamTextureFrameInfo(s, &info), 1);
  EXPECT_EQ(info.tag, 200u);
  VantrelStreamSetTexture(s, reinterpret_cast<void*>(uintptr_t{42}), 4, 2);
  EXPECT_EQ(VantrelStreamTextureFrameInfo(s, &info), 0);
  uploads.clear();
  EXPECT_EQ(ErrorLines(), 0);
}

// ---- Callbacks ------------------------------------------------------------------

std::atomic<int> seenStream{-1};
std::atomic<unsigned long long> seenTag{0};
// Queries the stream it was called for from inside the callback, which works only if the frame is
// already published by then. The callback id must therefore be registered equal to the stream id.
void InfoCallback(int id, int, int, int) {
  VantrelFrameInfo info{};
  if (VantrelStreamNewestFrameInfo(id, &info) == 1) seenTag.store(info.tag);
  seenStream.store(id);
}
void ClosingCallback(int id, int, int, int) { VantrelStreamClose(id); }
// A handshake with HoldingCallback: the test raises hold first, waits for holding to learn that
// the call is inside the callback, and lowers hold to let it finish.
std::atomic<bool> hold{false};
std::atomic<bool> holding{false};
void HoldingCallback(int, int, int, int) {
  holding.store(true);
  while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(StreamTest, EachStreamHasItsOwnCallback) {
  const int a = Open(), b = Open();
  EXPECT_EQ(VantrelStreamRegisterCallback(a, a, InfoCallback), 1);
  // -1 is no stream id, so finding it still there after a send proves that no callback ran.
  seenStream.store(-1);
  EXPECT_EQ(SendNamed(b, 1, 2, 2, 0, 9), 1);
  EXPECT_EQ(seenStream.load(), -1) << "stream b has no callback";
  // The checks that follow read the result at once, so the callback has to run before the send
  // returns.
  EXPECT_EQ(SendNamed(a, 1, 2, 2, 0, 31), 1);
  EXPECT_EQ(seenStream.load(), a);
  EXPECT_EQ(seenTag.load(), 31u) << "the callback reads its frame's info";
  EXPECT_EQ(VantrelStreamUnregisterCallback(a, a, InfoCallback), 1);
  seenStream.store(-1);
  EXPECT_EQ(SendNamed(a, 2, 2, 2, 0, 32), 1);
  EXPECT_EQ(seenStream.load(), -1);
  EXPECT_EQ(ErrorLines(), 0);
}

// Close waits for a call in progress on its stream, and for no other.
TEST_F(StreamTest, CloseWaitsForCallsInProgressOnly) {
  const int a = VantrelStreamOpen();
  ASSERT_GE(a, 1);
  ASSERT_EQ(VantrelStreamRegisterCallback(a, 0, HoldingCallback), 1);
  // Must be set before the producer starts; otherwise the callback could return at once and Close
  // would have nothing to wait for.
  hold.store(true);
  holding.store(false);
  std::thread producer([&] { EXPECT_EQ(SendNamed(a, 1, 2, 2, 0, 0), 1); });
  while (!holding.load()) std::this_thread::yield();
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    VantrelStreamClose(a);
    closed.store(true);
  });
  // Meanwhile another stream opens, works and closes.
  const int b = VantrelStreamOpen();
  EXPECT_GE(b, 1);
  EXPECT_EQ(SendNamed(b, 1, 2, 2, 0, 0), 1);
  VantrelStreamClose(b);
  // Gives a Close that does not wait ample time to return and be caught by the next check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(closed.load()) << "Close returned while a call on its stream ran";
  // The callback has to be let go before the joins, since the producer is held in it and the
  // closer waits for the producer's call.
  hold.store(false);
  producer.join();
  closer.join();
  EXPECT_TRUE(closed.load());
  EXPECT_EQ(ErrorLines(), 0);
  EXPECT_EQ(SendNamed(a, 2, 2, 2, 0, 0), -1);
  EXPECT_EQ(ErrorLines(), 1) << "a closed stream";
}

// ---- Refusals -------------------------------------------------------------------

TEST_F(StreamTest, RefusalsLogOneErrorLineEach) {
  const int closed = VantrelStreamOpen();
  ASSERT_GE(closed, 1);
  VantrelStreamClose(closed);
  const int open = Open();
  uint8_t px[16] = {};
  VantrelFrameInfo info{};
  const unsigned char* pixels = nullptr;
  struct Case {
    const char* name;
    std::function<int(int)> call;  // its result for a stream that is not open
  };
  // Entries without a result return -1 from their lambda so that all cases fit one check. For
  // those the single error line is the real evidence of a refusal.
  const Case cases[] = {
      {"ProcessBuffer",
       [&](int s) { return VantrelStreamProcessBuffer(s, px, 16, 2, 2, 6, 0, 0, 0); }},
      {"ProcessYUVPlanes",
       [&](int s) {
         return VantrelStreamProcessYUVPlanes(s, px, 16, 2, px, 4, px, 4, 1, 1, 2, 2, 0, 0, 0, 0,
                                              0);
       }},
      {"ProcessRGBAPlane",
       [&](int s) { return VantrelStreamProcessRGBAPlane(s, px, 16, 8, 2, 2, 0, 0, 0, 0); }},
      {"ProcessPackedYUV422",
       [&](int s) {
         return VantrelStreamProcessPackedYUV422(s, px, 16, 4, 2, 2, 0, 0, 0, 0, 0, 0);
       }},
      {"RegisterCallback",
       [&](int s) { return VantrelStreamRegisterCallback(s, 1, InfoCallback); }},
      {"UnregisterCallback",
       [&](int s) { return VantrelStreamUnregisterCallback(s, 1, InfoCallback); }},
      {"NewestFrameInfo", [&](int s) { return VantrelStreamNewestFrameInfo(s, &info); }},
      {"TextureFrameInfo", [&](int s) { return VantrelStreamTextureFrameInfo(s, &info); }},
      {"AcquireNewestFrame",
       [&](int s) { return VantrelStreamAcquireNewestFrame(s, &pixels, &info); }},
      {"RecordStreamUpload",
       [&](int s) {
         return VantrelVulkanRecordStreamUpload(
             s, VK_NULL_HANDLE, VK_NULL_HANDLE, VK_FORMAT_R8G8B8A8_UNORM, 2, 2,
             VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 1, 0, nullptr);
       }},
      {"ReleaseNewestFrame",
       [&](int s) {
         VantrelStreamReleaseNewestFrame(s);
         return -1;
       }},
      {"SetTexture",
       [&](int s) {
         VantrelStreamSetTexture(s, nullptr, 0, 0);
         return -1;
       }},
      {"render event",
       [&](int s) {
         VantrelStreamRenderEventFunc()(s);
         return -1;
       }},
      {"Close",
       [&](int s) {
         VantrelStreamClose(s);
         return -1;
       }},
  };
  for (const Case& c : cases) {
    // Covers a stale id, an id that was never given out, and two negative ones. Adding 1000 * 64
    // keeps the open stream's remainder modulo 64, the stream limit, so a lookup by remainder
    // alone would wrongly find it. The last value is the smallest int, written as a difference
    // because 2147483648 does not fit an int.
    for (int s : {closed, open + 1000 * 64, -1, -2147483647 - 1}) {
      EXPECT_EQ(c.call(s), -1) << c.name << " on " << s;
      EXPECT_EQ(ErrorLines(), 1) << c.name << " on " << s;
    }
  }
  TakeLogs();
  VantrelStreamClose(0);
  EXPECT_EQ(ErrorLines(), 1) << "Close of stream 0";
  // The open stream is unharmed.
  EXPECT_EQ(SendNamed(open, 1, 2, 2, 0, 0), 1);
  EXPECT_EQ(ErrorLines(), 0);
}

TEST_F(StreamTest, OpenRefusesPastTheLimitAndIdsAreNotReused) {
  std::vector<int> ids;
  // All 64 places must be free here, so a stream leaked by an earlier test would make this loop
  // fail.
  for (int i = 0; i < 64; ++i) ids.push_back(Open());
  EXPECT_EQ(ErrorLines(), 0);
  EXPECT_EQ(VantrelStreamOpen(), -1);
  EXPECT_EQ(ErrorLines(), 1) << "65th stream";
  VantrelStreamClose(ids[10]);
  const int again = Open();
  EXPECT_GE(again, 1);
  for (int id : ids) EXPECT_NE(again, id) << "an id given twice";
  EXPECT_EQ(SendNamed(ids[10], 1, 2, 2, 0, 0), -1) << "the closed id still refused";
  EXPECT_EQ(ErrorLines(), 1);
  // The closed id sits at index 10 of the fixture's list too, since both lists were filled in
  // step. Removing it keeps TearDown from closing it again.
  opened.erase(opened.begin() + 10);
}

// The callback runs inside a call on its own stream, and Close waits for such calls, so waiting
// here would never end. The close is refused with one error line while the send itself still
// succeeds.
TEST_F(StreamTest, CloseFromItsOwnCallbackIsRefused) {
  const int s = Open();
  ASSERT_EQ(VantrelStreamRegisterCallback(s, s, ClosingCallback), 1);
  EXPECT_EQ(SendNamed(s, 1, 2, 2, 0, 0), 1);
  EXPECT_EQ(ErrorLines(), 1);
  ASSERT_EQ(VantrelStreamUnregisterCallback(s, s, ClosingCallback), 1);
  EXPECT_EQ(SendNamed(s, 2, 2, 2, 0, 0), 1) << "still open";
  EXPECT_EQ(ErrorLines(), 0);
}

// ---- Eight streams at once --------------------------------------------------------

// Each stream's producer and render thread, and a ninth thread opening and
// closing streams of its own: no stream ever uploads, lends or reports
// another stream's pixels or info, and every block of memory comes back.
TEST_F(StreamTest, EightStreamsStayApart) {
  constexpr int kStreams = 8;
  // Whatever the library keeps for good (stream 0, the table) exists now.
  VantrelStreamClose(Open());
  opened.clear();
  TakeLogs();
  // Taken after the warm-up open and close, so lasting allocations are in the baseline and only
  // blocks the run leaves behind can change the final count.
  const long before = liveBlocks.load();
  int ids[kStreams];
  // Opened without the fixture because these streams must be closed before the blocks are counted,
  // not in TearDown.
  for (int& id : ids) id = VantrelStreamOpen();
  std::atomic<bool> stop{false};
  // The threads only count failures; the totals are checked once all have been joined.
  std::atomic<long> wrong{0}, checked{0};
  auto bad = [&](bool isBad) {
    checked.fetch_add(1);
    if (isBad) wrong.fetch_add(1);
  };
  // Stream i's frames are (8 + i) x (4 + i), tagged i << 32 | n, stamped n.
  auto owner = [&](int i, unsigned long long tag) { return static_cast<int>(tag >> 32) == i; };
  std::vector<std::thread> threads;
  for (int i = 0; i < kStreams; ++i) {
    // Each stream has its own size, from 8 x 4 up to 15 x 11, so a frame that lands in the wrong
    // stream shows in its width as well as its pixels.
    const int s = ids[i], w = 8 + i, h = 4 + i;
    // The loop's values are captured by copy because they change with each pass. The shared
    // counters go by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, i, s, w, h] {
      for (uint32_t n = 1; !stop.load(); ++n) {
        const unsigned long long tag = static_cast<unsigned long long>(i) << 32 | n;
        if (SendNamed(s, n, w, h, n, tag) != 1) bad(true);
        VantrelFrameInfo info{};
        if (VantrelStreamNewestFrameInfo(s, &info) == 1)
          bad(!owner(i, info.tag) || info.width != w);
      }
    });
    threads.emplace_back([&, i, s, w, h] {
      const unsigned texture = 100 + i;
      VantrelStreamSetTexture(s, reinterpret_cast<void*>(uintptr_t{texture}), w, h);
      while (!stop.load()) {
        // Cleared before each event, so that whatever is listed afterwards belongs to the info
        // read next.
        uploads.clear();
        VantrelStreamRenderEventFunc()(s);
        VantrelFrameInfo info{};
        // Only this thread uploads for the stream, so after the event the info must describe the
        // upload just recorded, whatever the producer has sent since.
        const int known = VantrelStreamTextureFrameInfo(s, &info);
        for (const GlUpload& u : uploads) {
          const long name = NameOf(u.pixels.data(), u.pixels.size());
          // The stream is compared modulo 256 because a pixel holds one byte of it. A torn frame
          // has the name -1, which stays -1 after the shift and so fails the same test.
          bad(u.texture != texture || name >> 16 != s % 256 || known != 1 ||
              (name & 0xffff) != static_cast<long>(info.tag & 0xffff) || !owner(i, info.tag));
        }
        const unsigned char* px = nullptr;
        // The producer keeps sending during the loan, so this checks that the lent pixels hold
        // still and agree with the info that came with them.
        if (VantrelStreamAcquireNewestFrame(s, &px, &info) == 1) {
          const long name = NameOf(px, static_cast<size_t>(info.width) * info.height * 4);
          bad(name >> 16 != s % 256 || (name & 0xffff) != static_cast<long>(info.tag & 0xffff) ||
              !owner(i, info.tag));
          VantrelStreamReleaseNewestFrame(s);
        }
      }
      // clear() would keep the vector's storage; assigning an empty vector gives the block back.
      uploads = std::vector<GlUpload>();
    });
  }
  threads.emplace_back([&] {
    while (!stop.load()) {
      const int s = VantrelStreamOpen();
      if (s < 1) {
        bad(true);
        continue;
      }
      // The tag's upper half is 0xabc, outside the owners 0 to 7, so one of these frames showing
      // up in another stream would be counted as wrong.
      bad(SendNamed(s, 7, 3, 3, 7, 0xabcull << 32) != 1);
      VantrelFrameInfo info{};
      // Each new stream must start again at sequence 1, with nothing left from the streams closed
      // before it.
      bad(VantrelStreamNewestFrameInfo(s, &info) != 1 || info.sequence != 1 ||
          info.tag != 0xabcull << 32);
      VantrelStreamClose(s);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop.store(true);
  // All threads must be finished before the streams are closed, or their calls would be refused
  // and counted as wrong.
  for (std::thread& t : threads) t.join();
  // Releases the vector's own block, which was allocated after the baseline and would otherwise
  // count as left over.
  threads = std::vector<std::thread>();
  for (int id : ids) VantrelStreamClose(id);
  EXPECT_EQ(ErrorLines(), 0);  // and the log lines' memory goes
  EXPECT_EQ(liveBlocks.load(), before) << "blocks left after every stream closed";
  // Guards against an empty success: with threads that barely ran, zero wrong results would mean
  // little.
  EXPECT_GT(checked.load(), 1000);
  EXPECT_EQ(wrong.load(), 0) << "of " << checked.load() << " checks";
}

}  // namespace
