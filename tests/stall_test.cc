// The camera and the renderer must not wait for each other: with a slow
// host upload, ProcessBuffer and the render event cost about what they cost
// alone, a frame is uploaded once, and no upload is torn or goes backwards.
//
// Smaller and faster than bench/stall_bench.cc's 4K run so that it takes a
// few seconds anywhere (sanitizers and qemu included): VGA frames, a 4 ms
// upload, 60 Hz frames and 120 Hz events keep the run's proportions. The
// bounds carry slack for a loaded two-core machine, where a woken thread can
// wait a scheduler slice for its core, and a burst of load from elsewhere
// can still push one run's p95 past them: the latency bounds must hold in
// one of three runs, the upload checks in every run. A store that uploads
// every event misses the count; one that holds one lock across an upload
// misses the producer's bound by most of the upload in every run, and one
// held across a conversion misses the render bound wherever conversions are
// slow (sanitizers, qemu).
#include <gtest/gtest.h>

#include <cstdio>

#include "support/stall_harness.h"

namespace {

bool LatenciesWithinBounds(const vtest::StallFigures& f) {
  return f.processP95Together <= 1.5 * f.processP95Alone + 3 &&
         f.renderP95Together <= f.renderP95Alone + 4;
}

TEST(Stall, ProducerAndUploaderDoNotWaitForEachOther) {
  vtest::StallConfig c;
  c.width = 640;
  c.height = 480;
  c.uploadMs = 4;
  c.frameHz = 60;
  c.eventHz = 120;
  c.aloneSeconds = 1;
  c.togetherSeconds = 2;
  vtest::StallFigures f;
  for (int run = 0; run < 3; ++run) {
    f = vtest::RunStallHarness(c);
    std::printf("p95 ms: ProcessBuffer %.2f alone, %.2f together; render event %.2f alone, %.2f "
                "together; %ld uploads for %ld frames\n",
                f.processP95Alone, f.processP95Together, f.renderP95Alone, f.renderP95Together,
                f.uploads, f.frames);
    EXPECT_GT(f.frames, 0);
    EXPECT_GT(f.uploads, 0);
    EXPECT_EQ(f.tornUploads, 0);
    EXPECT_EQ(f.olderUploads, 0);
    EXPECT_LE(f.uploads, f.frames + 3) << f.repeatedUploads << " uploads of a frame already held";
    if (HasFailure() || LatenciesWithinBounds(f)) break;
  }
  EXPECT_LE(f.processP95Together, 1.5 * f.processP95Alone + 3)
      << "alone " << f.processP95Alone << " ms";
  EXPECT_LE(f.renderP95Together, f.renderP95Alone + 4) << "alone " << f.renderP95Alone << " ms";
}

}  // namespace
