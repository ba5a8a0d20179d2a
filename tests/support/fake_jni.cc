#include "support/fake_jni.h"

#include <cstdlib>
#include <cstring>

namespace vantrel_test {

FakeJniEnv::FakeJniEnv() {
  std::memset(&table_, 0, sizeof table_);
  table_.GetDirectBufferAddress = Address;
  table_.GetDirectBufferCapacity = Capacity;
  env_.functions = &table_;
}

jobject FakeJniEnv::Buffer(void* address, jlong capacity) {
  if (count_ == kMaxBuffers) std::abort();
  entries_[count_] = address != nullptr ? Entry{address, capacity} : Entry{nullptr, -1};
  return reinterpret_cast<jobject>(&entries_[count_++]);
}

void* JNICALL FakeJniEnv::Address(JNIEnv*, jobject buffer) {
  return reinterpret_cast<Entry*>(buffer)->address;
}

jlong JNICALL FakeJniEnv::Capacity(JNIEnv*, jobject buffer) {
  return reinterpret_cast<Entry*>(buffer)->capacity;
}

}  // namespace vantrel_test
