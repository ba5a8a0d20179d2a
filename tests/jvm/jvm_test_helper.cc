// Native side of the JVM client test: a real GL host (surfaceless EGL,
// GLES2) on the Java thread that calls in, a recording texture-update
// callback, and access to the log lines the capture library (LD_PRELOADed
// into the JVM) took from libVantrel.
#include <jni.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Vantrel.h"
#include "hostkit/egl_host.h"
#include "support/log_capture.h"

namespace {

hostkit::EglHost host;
unsigned texture = 0;
int texW = 0, texH = 0;
std::string lastError;

struct Reported {
  int calls = 0, id = 0, width = 0, height = 0, sizeChanged = 0;
} reported;

// Runs on the producer's thread inside ProcessBuffer: record only.
void OnTextureUpdate(int id, int width, int height, int sizeChanged) {
  reported = {reported.calls + 1, id, width, height, sizeChanged};
}

jstring Str(JNIEnv* env, const std::string& s) { return env->NewStringUTF(s.c_str()); }

char PriorityLetter(int priority) {
  switch (priority) {
    case 2: return 'V';
    case 3: return 'D';
    case 4: return 'I';
    case 5: return 'W';
    case 6: return 'E';
    case 7: return 'F';
    default: return '?';
  }
}

}  // namespace

extern "C" {

// null when the capture library is preloaded, so it takes libVantrel's
// __android_log_print calls; otherwise a reason.
JNIEXPORT jstring JNICALL Java_JvmClientTest_captureStatus(JNIEnv* env, jclass) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::strstr(preload, "vantrel_log_capture") != nullptr) return nullptr;
  return Str(env, "LD_PRELOAD does not name libvantrel_log_capture.so, so the library's log "
                  "lines would go to liblog instead of the test");
}

JNIEXPORT jstring JNICALL Java_JvmClientTest_glStart(JNIEnv* env, jclass) {
  std::string why;
  if (!hostkit::CreateEglHost(&host, &why)) return Str(env, why);
  return nullptr;
}

JNIEXPORT void JNICALL Java_JvmClientTest_glStop(JNIEnv*, jclass) {
  SetTexture(nullptr, 0, 0);
  hostkit::DeleteTexture(texture);
  texture = 0;
  hostkit::DestroyEglHost(&host);
}

JNIEXPORT void JNICALL Java_JvmClientTest_registerCallback(JNIEnv*, jclass, jint id) {
  RegisterTextureUpdateCallback(id, OnTextureUpdate);
}

JNIEXPORT void JNICALL Java_JvmClientTest_unregisterCallback(JNIEnv*, jclass, jint id) {
  UnregisterTextureUpdateCallback(id, OnTextureUpdate);
}

// {calls, id, width, height, sizeChanged} of the latest callback.
JNIEXPORT jintArray JNICALL Java_JvmClientTest_callbacks(JNIEnv* env, jclass) {
  const jint v[5] = {reported.calls, reported.id, reported.width, reported.height,
                     reported.sizeChanged};
  jintArray out = env->NewIntArray(5);
  env->SetIntArrayRegion(out, 0, 5, v);
  return out;
}

// Lines logged since the last call, as "E/NativeCode: message".
JNIEXPORT jobjectArray JNICALL Java_JvmClientTest_takeLogs(JNIEnv* env, jclass) {
  const std::vector<vtest::LogLine> lines = vtest::TakeLogs();
  jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()),
                                         env->FindClass("java/lang/String"), nullptr);
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string s(1, PriorityLetter(lines[k].priority));
    s += "/" + lines[k].tag + ": " + lines[k].message;
    jstring js = Str(env, s);
    env->SetObjectArrayElement(out, static_cast<jsize>(k), js);
    env->DeleteLocalRef(js);
  }
  return out;
}

// What the host's GL thread does each frame: a texture of the size the
// callback last reported (recreated when it changes), the render event, and
// here a read-back of the texture. null on a GL failure (see lastError).
JNIEXPORT jbyteArray JNICALL Java_JvmClientTest_renderAndRead(JNIEnv* env, jclass, jint eventId) {
  if (reported.calls == 0) {
    lastError = "no size reported yet";
    return nullptr;
  }
  if (reported.width != texW || reported.height != texH || texture == 0) {
    SetTexture(nullptr, 0, 0);
    hostkit::DeleteTexture(texture);
    texture = hostkit::CreateRgbaTexture(reported.width, reported.height);
    if (texture == 0) {
      lastError = "could not create the texture";
      return nullptr;
    }
    texW = reported.width;
    texH = reported.height;
    SetTexture(reinterpret_cast<void*>(static_cast<uintptr_t>(texture)), texW, texH);
  }
  GetRenderEventFunc()(eventId);
  std::vector<uint8_t> pixels;
  if (!hostkit::ReadRgbaTexture(texture, texW, texH, &pixels, &lastError)) return nullptr;
  jbyteArray out = env->NewByteArray(static_cast<jsize>(pixels.size()));
  env->SetByteArrayRegion(out, 0, static_cast<jsize>(pixels.size()),
                          reinterpret_cast<const jbyte*>(pixels.data()));
  return out;
}

// A stream's texture of w x h (made on first use), its render event and a
// read-back.
JNIEXPORT jbyteArray JNICALL Java_JvmClientTest_streamRenderAndRead(JNIEnv* env, jclass,
                                                                     jint stream, jint w, jint h) {
  const unsigned tex = hostkit::CreateRgbaTexture(w, h);
  if (tex == 0) {
    lastError = "could not create the texture";
    return nullptr;
  }
  VantrelStreamSetTexture(stream, reinterpret_cast<void*>(static_cast<uintptr_t>(tex)), w, h);
  VantrelStreamRenderEventFunc()(stream);
  VantrelStreamSetTexture(stream, nullptr, 0, 0);
  std::vector<uint8_t> pixels;
  const bool read = hostkit::ReadRgbaTexture(tex, w, h, &pixels, &lastError);
  hostkit::DeleteTexture(tex);
  if (!read) return nullptr;
  jbyteArray out = env->NewByteArray(static_cast<jsize>(pixels.size()));
  env->SetByteArrayRegion(out, 0, static_cast<jsize>(pixels.size()),
                          reinterpret_cast<const jbyte*>(pixels.data()));
  return out;
}

JNIEXPORT jstring JNICALL Java_JvmClientTest_lastError(JNIEnv* env, jclass) {
  return Str(env, lastError);
}

}  // extern "C"
