// The packed 4:2:2 JNI entry without a JVM (so it runs under qemu as well):
// the length handed on is the direct buffer's capacity, capped to 32 bits;
// null and non-direct buffers reach the entry as null data. The real JVM
// drives the same binding in tests/jvm.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Vantrel.h"
#include "support/fake_jni.h"
#include "support/gl_intercept.h"
#include "support/log_capture.h"
#include "support/reference.h"

extern "C" JNIEXPORT void JNICALL Java_com_vorlek_kavim_KavimManager_ProcessPackedYUV422(
    JNIEnv* env, jclass receiver, jobject data, jint rowStride, jint width, jint height,
    jint layout, jint rotation, jint flags, jint colorSpace);

namespace {

int calls = 0;
void Count(int, int, int, int) { ++calls; }

TEST(JniPackedEntry, LengthIsTheBufferCapacity) {
  // 4x3 YUYV, rows 12 bytes apart, the last row 8 bytes: 32 bytes reached.
  constexpr int kW = 4, kH = 3, kStride = 12;
  constexpr jlong kReach = (kH - 1) * kStride + 2 * kW;
  std::vector<uint8_t> frame(kReach);
  for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(k * 29 + 3);
  const std::string shortLine = vtest::Format(
      "Packed 4:2:2 plane too short for 4x3: %lld bytes given, %lld needed",
      static_cast<long long>(kReach - 1), static_cast<long long>(kReach));
  const std::string nullLine = vtest::Format("Null plane passed as input: data=%p", nullptr);
  const struct {
    const char* name;
    void* address;     // null: a non-direct buffer
    jlong capacity;
    bool nullObject;
    std::string line;  // empty: stored
  } cases[] = {
      {"exact capacity", frame.data(), kReach, false, ""},
      // Beyond 32 bits the length is capped, and only the reach is read.
      {"capacity past 4 GiB", frame.data(), jlong{1} << 33, false, ""},
      {"one byte short", frame.data(), kReach - 1, false, shortLine},
      {"empty direct buffer", frame.data(), 0, false,
       vtest::Format("Packed 4:2:2 plane too short for 4x3: 0 bytes given, %lld needed",
                     static_cast<long long>(kReach))},
      {"non-direct buffer", nullptr, 0, false, nullLine},
      {"null buffer", nullptr, 0, true, nullLine},
  };
  RegisterTextureUpdateCallback(3, Count);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrel_test::FakeJniEnv jni;
    const jobject buffer = c.nullObject ? nullptr : jni.Buffer(c.address, c.capacity);
    calls = 0;
    vtest::TakeLogs();
    Java_com_vorlek_kavim_KavimManager_ProcessPackedYUV422(jni.env(), nullptr, buffer, kStride, kW,
                                                           kH, VANTREL_YUYV, 0, 0,
                                                           VANTREL_BT601_LIMITED);
    if (c.line.empty()) {
      EXPECT_EQ(calls, 1);
      // Pixel (2, 3): the second luma of the row's second pair.
      const std::vector<uint8_t> got = vtest::UploadAt(kW, kH);
      ASSERT_EQ(got.size(), size_t{kW * kH * 4});
      uint8_t want[4];
      const uint8_t* p = &frame[2 * kStride + 4];
      vantrel_test::RefYuvPixelIn(VANTREL_BT601_LIMITED, p[2], p[1], p[3], want);
      EXPECT_EQ(std::vector<uint8_t>(got.begin() + (2 * kW + 3) * 4, got.begin() + (2 * kW + 4) * 4),
                std::vector<uint8_t>(want, want + 4));
      for (const vtest::LogLine& l : vtest::TakeLogs()) EXPECT_NE(l.priority, 6) << l.message;
    } else {
      EXPECT_EQ(calls, 0);
      EXPECT_EQ(vtest::TakeLogs(), std::vector<vtest::LogLine>{vtest::Error(c.line)});
    }
  }
  UnregisterTextureUpdateCallback(3, Count);
}

}  // namespace
