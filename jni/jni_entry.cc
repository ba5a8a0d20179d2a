// The Java entry points, bound by their JNI names.
#include <jni.h>

#include <cstdint>

#include "Vantrel.h"

namespace {

// A direct buffer's address and the bytes readable from it (its capacity,
// capped to 32 bits); null and 0 for a null or non-direct buffer, which the
// entries then refuse with their null-pointer lines.
struct DirectPlane {
  unsigned char* data = nullptr;
  unsigned int length = 0;
};

DirectPlane Plane(JNIEnv* env, jobject buffer) {
  DirectPlane p;
  if (buffer == nullptr) return p;
  p.data = static_cast<unsigned char*>(env->GetDirectBufferAddress(buffer));
  if (p.data == nullptr) return p;
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  p.length = capacity <= 0 ? 0u
                           : static_cast<unsigned int>(capacity > jlong{UINT32_MAX} ? UINT32_MAX
                                                                                   : capacity);
  return p;
}

}  // namespace

extern "C" VANTREL_EXPORT void Java_com_vorlek_kavim_KavimManager_ProcessBuffer(
    JNIEnv* env, jobject /*receiver*/, jobject buffer, jint width, jint height, jint length,
    jint format, jint transformation) {
  if (buffer == nullptr) return;
  try {
    // A non-direct buffer has no address; the pipeline reports the null.
    const DirectPlane p = Plane(env, buffer);
    // Never trust the caller's length beyond what the buffer really holds,
    // so the pipeline's length check refuses a buffer too small for its frame.
    unsigned int usable = length < 0 ? 0u : static_cast<unsigned int>(length);
    if (p.data != nullptr && p.length < usable) usable = p.length;
    ProcessBuffer(p.data, width, height, usable, static_cast<PixelFormats>(format),
                  static_cast<Transformation>(transformation));
  } catch (...) {
  }
}

extern "C" VANTREL_EXPORT void Java_com_vorlek_kavim_KavimManager_ProcessImagePlanes(
    JNIEnv* env, jclass /*receiver*/, jobject yBuffer, jobject uBuffer, jobject vBuffer,
    jint yRowStride, jint uvRowStride, jint uvPixelStride, jint width, jint height, jint rotation,
    jint flags, jint colorSpace) {
  try {
    const DirectPlane y = Plane(env, yBuffer), u = Plane(env, uBuffer), v = Plane(env, vBuffer);
    ProcessYUVPlanes(y.data, y.length, yRowStride, u.data, u.length, v.data, v.length,
                     uvRowStride, uvPixelStride, width, height, rotation, flags, colorSpace);
  } catch (...) {
  }
}

extern "C" VANTREL_EXPORT void Java_com_vorlek_kavim_KavimManager_ProcessRGBAPlane(
    JNIEnv* env, jclass /*receiver*/, jobject buffer, jint rowStride, jint width, jint height,
    jint rotation, jint flags) {
  try {
    const DirectPlane p = Plane(env, buffer);
    ProcessRGBAPlane(p.data, p.length, rowStride, width, height, rotation, flags);
  } catch (...) {
  }
}

extern "C" VANTREL_EXPORT void Java_com_vorlek_kavim_KavimManager_ProcessPackedYUV422(
    JNIEnv* env, jclass /*receiver*/, jobject buffer, jint rowStride, jint width, jint height,
    jint layout, jint rotation, jint flags, jint colorSpace) {
  try {
    const DirectPlane p = Plane(env, buffer);
    ProcessPackedYUV422(p.data, p.length, rowStride, width, height, layout, rotation, flags,
                        colorSpace);
  } catch (...) {
  }
}
