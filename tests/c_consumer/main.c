/* A host written in C11 against Vantrel.h alone, as a GL-only engine plugin
   would be: the Vulkan headers are out of its reach. It drives a stream and
   stream 0 through the C-linkage entries and checks what comes back. */
#include <stdio.h>
#include <string.h>

#include "Vantrel.h"

static int callbacks = 0;

static void OnFrame(int callbackId, int width, int height, int sizeChanged) {
  (void)callbackId;
  (void)width;
  (void)height;
  (void)sizeChanged;
  ++callbacks;
}

#define EXPECT(cond)                                       \
  do {                                                     \
    if (!(cond)) {                                         \
      fprintf(stderr, "C consumer: failed: %s\n", #cond); \
      return 1;                                            \
    }                                                      \
  } while (0)

int main(void) {
  /* 4x3 RGBX, every pixel's bytes naming its index. */
  unsigned char rgbx[4 * 3 * 4];
  const unsigned char* pixels = NULL;
  VantrelFrameInfo info;
  RenderEventFunc event;
  int stream;
  size_t p;
  for (p = 0; p < sizeof rgbx; ++p) rgbx[p] = (unsigned char)(p / 4 * 16 + p % 4);

  stream = VantrelStreamOpen();
  EXPECT(stream >= 1);
  EXPECT(VantrelStreamRegisterCallback(stream, 5, OnFrame) == 1);
  EXPECT(VantrelStreamProcessBuffer(stream, rgbx, sizeof rgbx, 4, 3, PIXEL_FORMAT_RGBX,
                                    FLIP_HORIZONTAL, 42, 7) == 1);
  EXPECT(callbacks == 1);
  EXPECT(VantrelStreamNewestFrameInfo(stream, &info) == 1);
  EXPECT(info.sequence == 1 && info.timestampNs == 42 && info.tag == 7);
  EXPECT(info.width == 4 && info.height == 3);
  EXPECT(VantrelStreamAcquireNewestFrame(stream, &pixels, &info) == 1);
  EXPECT(memcmp(pixels, rgbx + 3 * 4, 4) == 0); /* mirrored: row 0 starts with pixel 3 */
  VantrelStreamReleaseNewestFrame(stream);
  EXPECT(VantrelStreamProcessBuffer(stream, rgbx, 3, 4, 3, PIXEL_FORMAT_RGBX, 0, 0, 0) == -1);

  /* Stream 0 through its C-linkage entries. */
  ProcessRGBAPlane(rgbx, sizeof rgbx, 16, 4, 3, 90, 0);
  EXPECT(VantrelStreamNewestFrameInfo(0, &info) == 1);
  EXPECT(info.width == 3 && info.height == 4);
  EXPECT(AcquireNewestFrame(&pixels, NULL, NULL, NULL) == 1);
  ReleaseNewestFrame();
  event = VantrelStreamRenderEventFunc();
  EXPECT(event != NULL && GetRenderEventFunc() != NULL);

  EXPECT(VantrelStreamUnregisterCallback(stream, 5, OnFrame) == 1);
  VantrelStreamClose(stream);
  EXPECT(VantrelStreamNewestFrameInfo(stream, &info) == -1);
  puts("C consumer: every check passed");
  return 0;
}
