// A host for tests that send frames through the public entries: it records
// every callback and reads the stored frame back through the GL stand-in
// (support/gl_intercept.cc, which the test executable compiles in).
#ifndef VANTREL_TESTS_SUPPORT_STORED_FRAME_H_
#define VANTREL_TESTS_SUPPORT_STORED_FRAME_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vtest {

struct CallbackCall {
  int id, width, height, sizeChanged;
};

class StoredFrameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One callback with size w x h, no line but the resizes' DEBUG lines, and
  // the stored frame equal to `want`.
  void ExpectStored(int w, int h, const std::vector<uint8_t>& want);

  static void Record(int id, int width, int height, int sizeChanged);
  static std::vector<CallbackCall> calls;
};

}  // namespace vtest

#endif  // VANTREL_TESTS_SUPPORT_STORED_FRAME_H_
