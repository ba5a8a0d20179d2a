/*
 * Registers a recorder for texture callbacks around each test, then checks a frame's callback, log
 * lines and uploaded pixels together; the calls are static because the callback carries no object.
 */
#include "support/stored_frame.h"

#include "Vantrel.h"
#include "support/gl_intercept.h"
#include "support/log_capture.h"

namespace vtest {
namespace {

constexpr int kCallbackId = 7;
constexpr int kDebugPriority = 3;  // ANDROID_LOG_DEBUG

}  // namespace

std::vector<CallbackCall> StoredFrameTest::calls;

void StoredFrameTest::Record(int id, int w, int h, int changed) {
  calls.push_back({id, w, h, changed});
}

void StoredFrameTest::SetUp() {
  RegisterTextureUpdateCallback(kCallbackId, Record);
  calls.clear();
  TakeLogs();
  TakeGlCalls();
}

void StoredFrameTest::TearDown() { UnregisterTextureUpdateCallback(kCallbackId, Record); }

void StoredFrameTest::ExpectStored(int w, int h, const std::vector<uint8_t>& want) {
  // Stops here on any other count, since calls[0] needs an entry.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].width, w);
  EXPECT_EQ(calls[0].height, h);
  calls.clear();
  for (const LogLine& l : TakeLogs()) EXPECT_EQ(l.priority, kDebugPriority) << l.message;
  const std::vector<uint8_t> got = UploadAt(w, h);
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    // For w = 10, k = 45 is pixel 11, reported as (1, 1) byte 1.
    if (got[k] != want[k]) {
      FAIL() << "pixel (" << k / 4 % w << ", " << k / 4 / w << ") byte " << k % 4 << ": got "
             << int{got[k]} << ", want " << int{want[k]};
    }
  }
}

}  // namespace vtest
