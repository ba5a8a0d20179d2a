// vantrel_stall: the camera case with a slow host upload, at full size.
// 3840x2160 NV21 frames at 30 fps from a producer thread, render events at
// 60 Hz, the host's glTexSubImage2D taking 8 ms; prints each side's latency
// alone and together, the uploads per frame, and each target's verdict.
//
//   vantrel_stall [alone_seconds [together_seconds]]   (default 3 and 6)
#include <cstdio>
#include <cstdlib>

#include "support/stall_harness.h"

// The library's log calls land here rather than in liblog.
extern "C" __attribute__((visibility("default"))) int __android_log_print(int, const char*,
                                                                          const char*, ...) {
  return 0;
}

int main(int argc, char** argv) {
  vtest::StallConfig c;
  if (argc > 1) c.aloneSeconds = std::atof(argv[1]);
  if (argc > 2) c.togetherSeconds = std::atof(argv[2]);
  const vtest::StallFigures f = vtest::RunStallHarness(c);

  std::printf("%dx%d NV21, %.0f fps, render events %.0f Hz, upload %.1f ms\n", c.width, c.height,
              c.frameHz, c.eventHz, c.uploadMs);
  std::printf("%-24s %10s %10s %10s %10s\n", "ms", "p50 alone", "p95 alone", "p50 toget.",
              "p95 toget.");
  std::printf("%-24s %10.2f %10.2f %10.2f %10.2f\n", "ProcessBuffer", f.processP50Alone,
              f.processP95Alone, f.processP50Together, f.processP95Together);
  std::printf("%-24s %10.2f %10.2f %10.2f %10.2f\n", "render event", f.renderP50Alone,
              f.renderP95Alone, f.renderP50Together, f.renderP95Together);
  std::printf("together: %ld frames, %ld render events, %ld uploads (%ld of a frame already "
              "uploaded), %ld torn, %ld older than the one before\n",
              f.frames, f.events, f.uploads, f.repeatedUploads, f.tornUploads, f.olderUploads);

  struct Target {
    const char* what;
    bool met;
  };
  const Target targets[] = {
      {"ProcessBuffer p95 together <= 1.3 x alone + 1 ms",
       f.processP95Together <= 1.3 * f.processP95Alone + 1},
      {"render event p95 together <= alone + 1 ms", f.renderP95Together <= f.renderP95Alone + 1},
      {"uploads <= frames + 3", f.uploads <= f.frames + 3},
      {"no torn upload", f.tornUploads == 0},
      {"no upload older than the one before", f.olderUploads == 0},
  };
  int missed = 0;
  for (const Target& t : targets) {
    std::printf("%-52s %s\n", t.what, t.met ? "met" : "NOT MET");
    missed += t.met ? 0 : 1;
  }
  return missed == 0 ? 0 : 1;
}
