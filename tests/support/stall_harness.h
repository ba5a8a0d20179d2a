// A camera thread and a render thread against a host whose texture upload is
// slow. Linking stall_harness.cc into an executable defines glBindTexture and
// glTexSubImage2D there, which take the library's calls: the upload checks
// the bytes it is handed and then sleeps until `uploadMs` have passed since
// it was entered, as a phone driver copying a large texture does.
//
// Frames are NV21, each a single grey level that encodes its number, so a
// torn upload shows two colours and an old frame shows an older level.
#ifndef VANTREL_TESTS_STALL_HARNESS_H_
#define VANTREL_TESTS_STALL_HARNESS_H_

namespace vtest {

struct StallConfig {
  int width = 3840, height = 2160;
  double uploadMs = 8;
  double frameHz = 30;   // producer pacing
  double eventHz = 60;   // render-event pacing
  double aloneSeconds = 3;     // each side alone
  double togetherSeconds = 6;  // both at once
};

struct StallFigures {
  // Call latencies in milliseconds.
  double processP50Alone = 0, processP95Alone = 0;
  double processP50Together = 0, processP95Together = 0;
  double renderP50Alone = 0, renderP95Alone = 0;
  double renderP50Together = 0, renderP95Together = 0;
  // The together phase only.
  long frames = 0, events = 0, uploads = 0;
  long repeatedUploads = 0;  // same frame as the upload before
  long tornUploads = 0;      // more than one colour, or an unknown one
  long olderUploads = 0;     // an older frame than the upload before
};

// Runs the producer alone, then render events alone (each preceded by a
// SetTexture, so that every one uploads), then both together from one
// SetTexture on. Leaves a texture set and frames of config's size stored.
StallFigures RunStallHarness(const StallConfig& config);

}  // namespace vtest

#endif  // VANTREL_TESTS_STALL_HARNESS_H_
