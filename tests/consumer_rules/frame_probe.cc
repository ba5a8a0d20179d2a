// Native side of FrameProbe: borrows the newest frame through the C
// interface and describes it, so the consumer app can tell that its frames
// arrived.
#include <jni.h>

#include <cstdio>

#include "Vantrel.h"

extern "C" JNIEXPORT jstring JNICALL Java_FrameProbe_newestFrame(JNIEnv* env, jclass) {
  const unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  unsigned long long sequence = 0;
  if (!AcquireNewestFrame(&pixels, &width, &height, &sequence)) return nullptr;
  char text[96];
  std::snprintf(text, sizeof text, "%dx%d #%llu first=%02x%02x%02x%02x", width, height, sequence,
                pixels[0], pixels[1], pixels[2], pixels[3]);
  ReleaseNewestFrame();
  return env->NewStringUTF(text);
}
