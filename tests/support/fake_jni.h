// A stand-in JNIEnv for calling the JNI entries without a JVM: it answers
// GetDirectBufferAddress and GetDirectBufferCapacity for buffers registered
// with it, and nothing else.
#ifndef VANTREL_TESTS_SUPPORT_FAKE_JNI_H_
#define VANTREL_TESTS_SUPPORT_FAKE_JNI_H_

#include <jni.h>

namespace vantrel_test {

class FakeJniEnv {
 public:
  static constexpr int kMaxBuffers = 4;

  FakeJniEnv();
  FakeJniEnv(const FakeJniEnv&) = delete;
  FakeJniEnv& operator=(const FakeJniEnv&) = delete;

  JNIEnv* env() { return &env_; }
  // A buffer object for the entry to resolve. A direct buffer has an address
  // and a capacity; a non-direct one (address null) answers null and -1, as
  // the JVM does.
  jobject Buffer(void* address, jlong capacity);
  // Forgets every buffer handed out so far.
  void Clear() { count_ = 0; }

 private:
  struct Entry {
    void* address;
    jlong capacity;
  };
  static void* JNICALL Address(JNIEnv* env, jobject buffer);
  static jlong JNICALL Capacity(JNIEnv* env, jobject buffer);

  JNIEnv env_;
  JNINativeInterface_ table_;
  Entry entries_[kMaxBuffers];
  int count_ = 0;
};

}  // namespace vantrel_test

#endif  // VANTREL_TESTS_SUPPORT_FAKE_JNI_H_
