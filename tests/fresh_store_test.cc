// The store as loading leaves it, so this executable runs one ordered test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Vantrel.h"
#include "support/gl_intercept.h"
#include "support/log_capture.h"

namespace {

using vtest::Debug;
using vtest::Error;
using vtest::LogLine;
using vtest::TakeLogs;

void RenderAt(int w, int h) {
  SetTexture(reinterpret_cast<void*>(uintptr_t{5}), w, h);
  GetRenderEventFunc()(0);
}

TEST(FreshStore, LifecycleFromLoad) {
  // Nothing stored yet: a render event does nothing at all.
  RenderAt(2, 2);
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
  EXPECT_TRUE(TakeLogs().empty());

  // Size 0 on an empty store is no change: still no buffers.
  EXPECT_FALSE(AllocateBuffersIfNeeded(0));
  RenderAt(0, 0);
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
  EXPECT_TRUE(TakeLogs().empty());

  // So is a zero-size frame: it is reported, unchanged in size, and leaves
  // nothing for a render event, nor for a host that borrows frames.
  RegisterTextureUpdateCallback(9, [](int id, int w, int h, int changed) {
    EXPECT_EQ(id, 9);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(changed, 0);
  });
  std::vector<uint8_t> none(1);
  ProcessBuffer(none.data(), 0, 3, 0, PIXEL_FORMAT_NV12, static_cast<Transformation>(0));
  RegisterTextureUpdateCallback(-1, nullptr);
  EXPECT_EQ(TakeLogs(),
            std::vector<LogLine>{Debug(vtest::Format(
                "Invalid parameters: nv12=%p, rgba=%p, width=%d, height=%d",
                static_cast<const void*>(none.data()), static_cast<const void*>(nullptr), 0, 3))});
  RenderAt(2, 2);
  RenderAt(0, 3);
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
  EXPECT_TRUE(TakeLogs().empty());
  const unsigned char* pixels = nullptr;
  EXPECT_EQ(AcquireNewestFrame(&pixels, nullptr, nullptr, nullptr), 0);

  EXPECT_TRUE(AllocateBuffersIfNeeded(16));
  EXPECT_EQ(TakeLogs(), std::vector<LogLine>{Debug("Resized buffers to new size: 16")});
  RenderAt(2, 2);  // buffers exist (uncleared): bind, upload, rebind of the host's 0
  auto calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].texture, 5u);

  // A zero-size frame after a sized one: two zero-byte buffers exist.
  std::vector<uint8_t> data(4);
  ProcessBuffer(data.data(), 0, 0, 0, PIXEL_FORMAT_RAW, static_cast<Transformation>(0));
  EXPECT_EQ(TakeLogs(), std::vector<LogLine>{Debug("Resized buffers to new size: 0")});
  RenderAt(2, 2);
  EXPECT_EQ(TakeLogs(),
            std::vector<LogLine>{Error("Buffer size is smaller than required texture size 0 = 16")});
  EXPECT_TRUE(vtest::TakeGlCalls().empty());
  // A zero-size texture matches: bound and given a zero-size upload (then
  // the host's binding is put back).
  RenderAt(0, 3);
  calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].kind, vtest::GlCall::kTexSubImage);
  EXPECT_EQ(calls[1].width, 0);
  EXPECT_EQ(calls[1].height, 3);
  EXPECT_TRUE(TakeLogs().empty());
}

}  // namespace
