// The demo's inputs: every entry an app feeds frames through, each cell of
// the contact sheet one source with its entry and parameters.
#ifndef VANTREL_TOOLS_DEMO_SOURCES_H_
#define VANTREL_TOOLS_DEMO_SOURCES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "Vantrel.h"

namespace vtool {

struct Source {
  enum Kind {
    kBuffer,      // ProcessBuffer in `format`
    kCameraI420,  // ProcessYUVPlanes: three planes, padded rows
    kCameraNV21,  // ProcessYUVPlanes: u = v + 1 in one padded block
    kCodecNV12,   // ProcessYUVPlanes on a decoder buffer: stride, slice height, crop
    kCodecI420,
    kPacked422,  // ProcessPackedYUV422, padded rows
  };
  Kind kind;
  PixelFormats format;  // kBuffer
  int layout;           // kPacked422: VANTREL_YUYV or VANTREL_UYVY
  int rotation, flags, colorSpace;
  std::string group;                // the sheet row's name, for the timings
  std::string caption;              // written into the picture
  std::vector<std::string> labels;  // entry first, then its parameters
};

// Rows of four: the seven formats through ProcessBuffer at flags 0, 8, 16
// and 24, then camera planes, decoder buffers and packed 4:2:2.
std::vector<Source> DemoSources(int width, int height);

// Lays out `rgb` (width x height, even) as `s`'s input, then sends it
// through `s`'s entry; the two steps apart so that the entry can be timed
// alone. Keeps its buffers between frames.
class Sender {
 public:
  void Prepare(const Source& s, const std::vector<uint8_t>& rgb, int width, int height);
  void Send();

 private:
  // The prepared call's arguments.
  struct Planes {
    const uint8_t *y, *u, *v;
    unsigned yLength, uLength, vLength;
    int yRowStride, uvRowStride, uvPixelStride;
  };
  const Source* source_ = nullptr;
  int width_ = 0, height_ = 0;
  Planes planes_{};
  int packedStride_ = 0;
  std::vector<uint8_t> a_, b_, c_, y_, u_, v_;
};

}  // namespace vtool

#endif  // VANTREL_TOOLS_DEMO_SOURCES_H_
