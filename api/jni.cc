// The Java entry points, bound by their JNI names: KavimManager's (stream 0)
// and KavimStream's.
#include <jni.h>

#include <cstdint>

#include "Vantrel.h"
#include "api/guard.h"
#include "pipeline/stream.h"

namespace {

// A direct buffer's address and the bytes readable from it (its capacity,
// capped to 32 bits); null and 0 for a null or non-direct buffer, which the
// entries then refuse with their null-pointer lines.
struct DirectPlane {
  // The defaults are the refusal state Plane returns early with, so a null address never comes
  // with a non-zero length.
  unsigned char* data = nullptr;
  unsigned int length = 0;
};

// Borrows the Java buffer's memory without copying. The address holds while the buffer object is
// reachable, which the caller's argument guarantees only until the native method returns.
DirectPlane Plane(JNIEnv* env, jobject buffer) {
  DirectPlane p;
  if (buffer == nullptr) return p;
  p.data = static_cast<unsigned char*>(env->GetDirectBufferAddress(buffer));
  if (p.data == nullptr) return p;
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  // The JVM answers -1 when it cannot tell the capacity, which becomes 0. The cap matters for huge
  // buffers: a capacity of 5368709120 gives 4294967295, where a plain cast would give 1073741824.
  p.length = capacity <= 0 ? 0u
                           : static_cast<unsigned int>(capacity > jlong{UINT32_MAX} ? UINT32_MAX
                                                                                   : capacity);
  return p;
}

}  // namespace

// The JVM finds this function by its name, so renaming the Java package, class or method alone
// breaks the binding.
extern "C" VANTREL_EXPORT void Java_com_vorlek_kavim_KavimManager_ProcessBuffer(
    JNIEnv* env, jobject /*receiver*/, jobject buffer, jint width, jint height, jint length,
    jint format, jint transformation) {
  // A null reference ends here silently, while a non-direct buffer goes on with a null address and
  // gets reported.
  if (buffer == nullptr) return;
  vantrel::Guarded([&] {
    // A non-direct buffer has no address; the pipeline reports the null.
    const DirectPlane p = Plane(env, buffer);
    // Never trust the caller's length beyond what the buffer really holds,
    // so the pipeline's length check refuses a buffer too small for its frame.
    unsigned int usable = length < 0 ? 0u : static_cast<unsigned int>(length);
    // An NV21 frame of 640x480 takes 460800 bytes: if Java claims that much on a buffer of 300000,
    // usable becomes 300000. With a null address the claimed length stays as it is.
    if (p.data != nullptr && p.length < usable) usable = p.length;
    ProcessBuffer(p.data, width, height, usable, static_cast<PixelFormats>(format),
                  static_cast<Transformation>(transformation));
  });
}

// Java lists the three buffers first and the strides after, while the C entry wants each plane's
// values together, so the arguments are reordered here. They are nearly all ints: a swapped pair
// would still compile.
extern "C" VANTREL_EXPORT void Java_com_vorlek_kavim_KavimManager_ProcessImagePlanes(
    JNIEnv* env, jclass /*receiver*/, jobject yBuffer, jobject uBuffer, jobject vBuffer,
    jint yRowStride, jint uvRowStride, jint uvPixelStride, jint width, jint height, jint rotation,
    jint flags, jint colorSpace) {
  vantrel::Guarded([&] {
    // Each plane is measured by itself: Android's YUV_420_888 images with a pixel stride of 2
    // commonly expose U and V as overlapping views, so no length can be derived from another.
    const DirectPlane y = Plane(env, yBuffer), u = Plane(env, uBuffer), v = Plane(env, vBuffer);
    ProcessYUVPlanes(y.data, y.length, yRowStride, u.data, u.length, v.data, v.length,
                     uvRowStride, uvPixelStride, width, height, rotation, flags, colorSpace);
  });
}

extern "C" VANTREL_EXPORT void Java_com_vorlek_kavim_KavimManager_ProcessRGBAPlane(
    JNIEnv* env, jclass /*receiver*/, jobject buffer, jint rowStride, jint width, jint height,
    jint rotation, jint flags) {
  vantrel::Guarded([&] {
    const DirectPlane p = Plane(env, buffer);
    ProcessRGBAPlane(p.data, p.length, rowStride, width, height, rotation, flags);
  });
}

extern "C" VANTREL_EXPORT void Java_com_vorlek_kavim_KavimManager_ProcessPackedYUV422(
    JNIEnv* env, jclass /*receiver*/, jobject buffer, jint rowStride, jint width, jint height,
    jint layout, jint rotation, jint flags, jint colorSpace) {
  vantrel::Guarded([&] {
    const DirectPlane p = Plane(env, buffer);
    ProcessPackedYUV422(p.data, p.length, rowStride, width, height, layout, rotation, flags,
                        colorSpace);
  });
}

// ---- KavimStream --------------------------------------------------------------

namespace {

// {sequence, timestampNs, width, height} into the Java side's long[4].
void PutInfo(JNIEnv* env, jlongArray out, const VantrelFrameInfo& info) {
  // The order is a contract with the indices the Java side reads. The unsigned sequence needs its
  // cast because braces reject a narrowing conversion; width and height simply widen.
  const jlong v[4] = {static_cast<jlong>(info.sequence), info.timestampNs, info.width,
                      info.height};
  // An array shorter than four leaves a Java exception pending rather than throwing in C++, so
  // Guarded does not see it and it surfaces once the native method returns.
  env->SetLongArrayRegion(out, 0, 4, v);
}

constexpr jint kTooSmall = -2;

}  // namespace

// Needs no Guarded, like nativeClose: the C entries they call guard themselves, and a throw while
// opening comes back as -1.
extern "C" VANTREL_EXPORT jint JNICALL Java_com_vorlek_kavim_KavimStream_nativeOpen(JNIEnv*,
                                                                                   jclass) {
  return VantrelStreamOpen();
}

extern "C" VANTREL_EXPORT void JNICALL Java_com_vorlek_kavim_KavimStream_nativeClose(JNIEnv*,
                                                                                    jclass,
                                                                                    jint stream) {
  VantrelStreamClose(stream);
}

extern "C" VANTREL_EXPORT jboolean JNICALL Java_com_vorlek_kavim_KavimStream_nativeProcessBuffer(
    JNIEnv* env, jclass, jint stream, jobject buffer, jint width, jint height, jint length,
    jint format, jint transformation, jlong timestampNs) {
  // The template argument is spelled out because JNI_FALSE is a plain integer constant, from which
  // R would be deduced as int.
  return vantrel::Guarded<jboolean>(JNI_FALSE, [&] {
    const DirectPlane p = Plane(env, buffer);
    // As KavimManager.ProcessBuffer: never more than the buffer holds.
    unsigned int usable = length < 0 ? 0u : static_cast<unsigned int>(length);
    if (p.data != nullptr && p.length < usable) usable = p.length;
    // The C entry takes length before width, unlike ProcessBuffer. The closing 0 is the tag, which
    // this Java method does not offer. A refusal, an unknown stream and a throw all give -1, hence
    // false.
    return VantrelStreamProcessBuffer(stream, p.data, usable, width, height, format,
                                      transformation, timestampNs, 0) == 1;
  });
}

extern "C" VANTREL_EXPORT jboolean JNICALL
Java_com_vorlek_kavim_KavimStream_nativeProcessImagePlanes(
    JNIEnv* env, jclass, jint stream, jobject yBuffer, jobject uBuffer, jobject vBuffer,
    jint yRowStride, jint uvRowStride, jint uvPixelStride, jint width, jint height, jint rotation,
    jint flags, jint colorSpace, jlong timestampNs) {
  return vantrel::Guarded<jboolean>(JNI_FALSE, [&] {
    const DirectPlane y = Plane(env, yBuffer), u = Plane(env, uBuffer), v = Plane(env, vBuffer);
    return VantrelStreamProcessYUVPlanes(stream, y.data, y.length, yRowStride, u.data, u.length,
                                         v.data, v.length, uvRowStride, uvPixelStride, width,
                                         height, rotation, flags, colorSpace, timestampNs,
                                         0) == 1;
  });
}

extern "C" VANTREL_EXPORT jboolean JNICALL Java_com_vorlek_kavim_KavimStream_nativeProcessRGBAPlane(
    JNIEnv* env, jclass, jint stream, jobject buffer, jint rowStride, jint width, jint height,
    jint rotation, jint flags, jlong timestampNs) {
  return vantrel::Guarded<jboolean>(JNI_FALSE, [&] {
    const DirectPlane p = Plane(env, buffer);
    return VantrelStreamProcessRGBAPlane(stream, p.data, p.length, rowStride, width, height,
                                         rotation, flags, timestampNs, 0) == 1;
  });
}

extern "C" VANTREL_EXPORT jboolean JNICALL
Java_com_vorlek_kavim_KavimStream_nativeProcessPackedYUV422(JNIEnv* env, jclass, jint stream,
                                                            jobject buffer, jint rowStride,
                                                            jint width, jint height, jint layout,
                                                            jint rotation, jint flags,
                                                            jint colorSpace, jlong timestampNs) {
  return vantrel::Guarded<jboolean>(JNI_FALSE, [&] {
    const DirectPlane p = Plane(env, buffer);
    return VantrelStreamProcessPackedYUV422(stream, p.data, p.length, rowStride, width, height,
                                            layout, rotation, flags, colorSpace, timestampNs,
                                            0) == 1;
  });
}

// The Java side has checked that dst is direct.
extern "C" VANTREL_EXPORT jint JNICALL Java_com_vorlek_kavim_KavimStream_nativeCopyNewestFrame(
    JNIEnv* env, jclass, jint stream, jobject dst, jlongArray info) {
  return vantrel::Guarded<jint>(0, [&] {
    const DirectPlane out = Plane(env, dst);
    // The pin lasts until the lambda ends, so it covers both the copy and the filling of info.
    vantrel::StreamRef s(stream, "KavimStream.copyNewestFrame");
    if (!s || out.data == nullptr) return 0;
    VantrelFrameInfo frame{};
    const int copied = s->store.CopyNewest(out.data, out.length, &frame);
    // Any non-zero result fills info, the too-small one included; on 0 the Java array keeps its
    // old contents.
    if (copied != 0) PutInfo(env, info, frame);
    return copied == -1 ? kTooSmall : copied;
  });
}

extern "C" VANTREL_EXPORT jint JNICALL Java_com_vorlek_kavim_KavimStream_nativeNewestFrameInfo(
    JNIEnv* env, jclass, jint stream, jlongArray info) {
  return vantrel::Guarded<jint>(0, [&] {
    VantrelFrameInfo frame{};
    // Both 0 (no frame) and -1 (no such stream, or a throw) become 0, so Java cannot tell them
    // apart here.
    if (VantrelStreamNewestFrameInfo(stream, &frame) != 1) return 0;
    PutInfo(env, info, frame);
    return 1;
  });
}
