// A caller that knows only the documented signatures, declared here at global
// scope without the library's header, must link against the library and
// reach the same functions.
#include <gtest/gtest.h>

#include <cstring>

// Parameter types are part of a C++ symbol name, so both enums must keep the library's names; the
// enumerators are not, so two of the values are enough here.
enum PixelFormats : int { kRaw = 0, kRgbx = 6 };
enum Transformation : int { kNone = 0 };
typedef void (*TextureUpdateCallback)(int, int, int, int);
typedef void (*RenderEventFunc)(int);

// These have C++ linkage: a wrong parameter type here shows up as an unresolved symbol at link
// time.
const char* PixelFormatToString(PixelFormats format);
void RAWToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height);
void RGBToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height);
void RGB565ToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height);
void YUV420ToRGBA(const unsigned char* yuv, unsigned char* rgba, int width, int height);
void NV12ToRGBA(const unsigned char* nv12, unsigned char* rgba, int width, int height);
void NV21ToRGBA(const unsigned char* nv21, unsigned char* rgba, int width, int height);
void ApplyTransformation(unsigned char* rgba, int width, int height,
                         Transformation transformation);
bool AllocateBuffersIfNeeded(unsigned int size);
void ProcessBuffer(void* data, int width, int height, unsigned int length, PixelFormats format,
                   Transformation transformation);
extern "C" {
// With C linkage the symbol is the bare name, so a mismatched parameter would still link and has
// to show in the run-time checks below.
void RegisterTextureUpdateCallback(int callbackId, TextureUpdateCallback callback);
void UnregisterTextureUpdateCallback(int callbackId, TextureUpdateCallback callback);
void NotifyTextureUpdate(int width, int height, int sizeChanged);
void SetTexture(void* textureHandle, int width, int height);
RenderEventFunc GetRenderEventFunc();
int AcquireNewestFrame(const unsigned char** pixels, int* width, int* height,
                       unsigned long long* sequence);
void ReleaseNewestFrame(void);
}

namespace {
// Holds the width from the latest callback; the checks read it straight after the call, so the
// callback must have run before that call returns.
int lastWidth = 0;
void OnFrame(int, int width, int, int) { lastWidth = width; }
}  // namespace

TEST(Abi, DocumentedSignaturesLinkAndRun) {
  EXPECT_STREQ(PixelFormatToString(kRgbx), "PIXEL_FORMAT_RGBX");
  const unsigned char grey[2] = {7, 9};
  unsigned char rgba[8] = {};
  RAWToRGBA(grey, rgba, 2, 1);
  const unsigned char want[8] = {7, 7, 7, 255, 9, 9, 9, 255};
  EXPECT_EQ(std::memcmp(rgba, want, 8), 0);

  // Every remaining entry point is reachable through these declarations.
  RGBToRGBA(grey, rgba, 0, 0);
  // Zero sizes must leave rgba as converted above, since it is the input of ProcessBuffer and is
  // compared with want at the end.
  RGB565ToRGBA(grey, rgba, 0, 0);
  ApplyTransformation(rgba, 2, 1, kNone);
  RegisterTextureUpdateCallback(3, OnFrame);
  ProcessBuffer(rgba, 2, 1, sizeof rgba, kRgbx, kNone);
  EXPECT_EQ(lastWidth, 2);
  NotifyTextureUpdate(5, 1, 0);
  EXPECT_EQ(lastWidth, 5);
  UnregisterTextureUpdateCallback(3, OnFrame);
  SetTexture(nullptr, 0, 0);
  ASSERT_NE(GetRenderEventFunc(), nullptr);
  GetRenderEventFunc()(0);
  const unsigned char* lent = nullptr;
  int w = 0, h = 0;
  unsigned long long sequence = 0;
  // Fatal on failure, because lent would still be null when its pixels are compared.
  ASSERT_EQ(AcquireNewestFrame(&lent, &w, &h, &sequence), 1);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  // One frame has been stored in this process so far; the notification and SetTexture add none to
  // the count.
  EXPECT_EQ(sequence, 1u);
  EXPECT_EQ(std::memcmp(lent, want, 8), 0);
  ReleaseNewestFrame();
  EXPECT_FALSE(AllocateBuffersIfNeeded(8));  // ProcessBuffer sized it already
  (void)&YUV420ToRGBA;
  (void)&NV12ToRGBA;
  (void)&NV21ToRGBA;
}
