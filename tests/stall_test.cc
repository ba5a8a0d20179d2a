// The camera and the renderer must not wait for each other: with a slow
// host upload, ProcessBuffer and the render event cost about what they cost
// alone, a frame is uploaded once, and no upload is torn or goes backwards.
//
// Smaller and faster than bench/stall_bench.cc's 4K run so that it takes a
// few seconds anywhere (sanitizers and qemu included): VGA frames, a 4 ms
// upload, 60 Hz frames and 120 Hz events keep the run's proportions. The
// bounds carry slack for a loaded two-core machine, where a woken thread can
// wait a scheduler slice for its core. A store that uploads every event
// misses the count; one that holds one lock across an upload misses the
// producer's bound by most of the upload, and one held across a conversion
// misses the render bound wherever conversions are slow (sanitizers, qemu).
#include <gtest/gtest.h>

#include "support/stall_harness.h"

namespace {

TEST(Stall, ProducerAndUploaderDoNotWaitForEachOther) {
  vtest::StallConfig c;
  c.width = 640;
  c.height = 480;
  c.uploadMs = 4;
  c.frameHz = 60;
  c.eventHz = 120;
  c.aloneSeconds = 1;
  c.togetherSeconds = 2;
  const vtest::StallFigures f = vtest::RunStallHarness(c);
  RecordProperty("process_p95_alone_ms", std::to_string(f.processP95Alone));
  RecordProperty("process_p95_together_ms", std::to_string(f.processP95Together));
  RecordProperty("render_p95_alone_ms", std::to_string(f.renderP95Alone));
  RecordProperty("render_p95_together_ms", std::to_string(f.renderP95Together));

  EXPECT_GT(f.frames, 0);
  EXPECT_GT(f.uploads, 0);
  EXPECT_EQ(f.tornUploads, 0);
  EXPECT_EQ(f.olderUploads, 0);
  EXPECT_LE(f.uploads, f.frames + 3) << f.repeatedUploads << " uploads of a frame already held";
  EXPECT_LE(f.processP95Together, 1.5 * f.processP95Alone + 3)
      << "alone " << f.processP95Alone << " ms";
  EXPECT_LE(f.renderP95Together, f.renderP95Alone + 4) << "alone " << f.renderP95Alone << " ms";
}

}  // namespace
