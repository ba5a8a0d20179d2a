// The Java entry point, bound by its JNI name.
#include <jni.h>

#include <cstdint>

#include "Vantrel.h"

extern "C" VANTREL_EXPORT void Java_com_vorlek_kavim_KavimManager_ProcessBuffer(
    JNIEnv* env, jobject /*receiver*/, jobject buffer, jint width, jint height, jint length,
    jint format, jint transformation) {
  if (buffer == nullptr) return;
  try {
    // A non-direct buffer has no address; the pipeline reports the null.
    void* address = env->GetDirectBufferAddress(buffer);
    // Never trust the caller's length beyond what the buffer really holds,
    // so the pipeline's length check refuses a buffer too small for its frame.
    int64_t usable = length < 0 ? 0 : length;
    if (address != nullptr) {
      const jlong capacity = env->GetDirectBufferCapacity(buffer);
      if (capacity < usable) usable = capacity < 0 ? 0 : capacity;
    }
    ProcessBuffer(address, width, height, static_cast<unsigned int>(usable),
                  static_cast<PixelFormats>(format), static_cast<Transformation>(transformation));
  } catch (...) {
  }
}
