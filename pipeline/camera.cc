// Camera entries: strided YUV_420_888 planes and padded RGBA_8888 planes.
// Every check is made before anything changes; the sizes an index can reach
// are worked out in 64 bits from the frame's own indexing, so a plane of
// exactly that length is enough and nothing beyond it is read.
#include <cstdint>

#include "Vantrel.h"
#include "common/log.h"
#include "convert/planes.h"
#include "convert/yuv_formula.h"
#include "pipeline/entries.h"
#include "pipeline/frame_size.h"
#include "transform/orientation.h"

namespace vantrel {
namespace {

// Rotation in degrees to clockwise quarter turns; -1 when not one of the four.
int QuarterTurns(int rotation) {
  switch (rotation) {
    case 0: return 0;
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: return -1;
  }
}

// The sign tests come first, so RgbaFrameBytes sees only positive sizes. On success *bytes holds
// the frame's RGBA size, which the entries pass on to DeliverFrame.
bool CheckFrameSize(int width, int height, uint32_t* bytes) {
  if (width >= 1 && height >= 1 && RgbaFrameBytes(width, height, bytes)) return true;
  VLOGE("Invalid frame size %dx%d: must be positive with width*height*4 below 4 GiB", width,
        height);
  return false;
}

// On failure *turns is left at -1, so callers must return before building an Orientation from it.
bool CheckRotation(int rotation, int* turns) {
  *turns = QuarterTurns(rotation);
  if (*turns >= 0) return true;
  VLOGE("Unsupported rotation: %d (must be 0, 90, 180 or 270)", rotation);
  return false;
}

// `needed` is 64 bits wide: a reach above 4 GiB stays a large number and fails here, where a
// 32-bit value would wrap to a small one and pass.
bool CheckLength(const char* plane, unsigned int length, uint64_t needed, int width,
                 int height) {
  if (length >= needed) return true;
  VLOGE("%s plane too short for %dx%d: %u bytes given, %llu needed", plane, width, height, length,
        static_cast<unsigned long long>(needed));
  return false;
}

bool CheckColorSpace(int colorSpace) {
  if (colorSpace >= 0 && colorSpace < kYuvColorSpaceCount) return true;
  VLOGE("Unsupported colour space: %d", colorSpace);
  return false;
}

// Bytes reached by a plane whose last index is (rows-1)*rowStride + lastOffset.
uint64_t Reach(int rows, int64_t rowStride, int64_t lastOffset) {
  // The last row counts only up to its last used byte, so its padding may be absent. A 640x480 Y
  // plane with stride 704 needs 479*704 + 639 + 1 = 337856 bytes, not 480*704 = 337920.
  return static_cast<uint64_t>(static_cast<int64_t>(rows - 1) * rowStride + lastOffset + 1);
}


// Context for both the YUV and the RGBA writer: each entry fills its own plane description and
// leaves the other empty. It lives on the entry's stack and only borrows the caller's pixel
// pointers, so it is good only until the entry returns.
struct CameraFrame {
  YuvPlanes yuv;
  RgbaPlane rgba;
  int colorSpace;
  Orientation orientation;
};

struct Packed422Frame {
  Packed422Plane plane;
  int colorSpace;
  Orientation orientation;
};

}  // namespace

// The checks run from pointers to sizes to strides to lengths, because the later ones compute with
// values the earlier ones have bounded. Each failing check returns at once, which keeps a refusal
// to a single log line.
bool ProcessYUVPlanesInto(FrameStore& store, const FrameStamp& stamp, const unsigned char* y,
                          unsigned int yLength, int yRowStride, const unsigned char* u,
                          unsigned int uLength, const unsigned char* v, unsigned int vLength,
                          int uvRowStride, int uvPixelStride, int width, int height,
                          int rotation, int transformation, int colorSpace) {
  if (y == nullptr || u == nullptr || v == nullptr) {
    VLOGE("Null plane passed as input: y=%p, u=%p, v=%p", static_cast<const void*>(y),
          static_cast<const void*>(u), static_cast<const void*>(v));
    return false;
  }
  uint32_t frameBytes = 0;
  int turns = 0;
  if (!CheckFrameSize(width, height, &frameBytes) || !CheckRotation(rotation, &turns)) return false;
  if (!CheckColorSpace(colorSpace)) return false;
  // Together with the positive width this keeps the stride at 1 or more, so Reach cannot go
  // negative and turn into a huge unsigned length.
  if (yRowStride < width) {
    VLOGE("Y row stride %d is below the width %d", yRowStride, width);
    return false;
  }
  // 1 means tightly packed chroma samples, 2 means samples with one byte between them, as in
  // interleaved chroma. Zero or less would make the offsets below meaningless.
  if (uvPixelStride < 1) {
    VLOGE("Chroma pixel stride %d is below 1", uvPixelStride);
    return false;
  }
  // The last chroma sample of a row sits at ((width+1)/2 - 1) * pixel stride.
  const int64_t lastChroma = static_cast<int64_t>((width + 1) / 2 - 1) * uvPixelStride;
  // Odd widths round up to one more chroma sample. Width 5 at pixel stride 2 has 3 samples, the
  // last at offset (3 - 1) * 2 = 4, so a row stride of 5 is the least accepted.
  if (uvRowStride < lastChroma + 1) {
    VLOGE("Chroma row stride %d is below %lld for width %d at pixel stride %d", uvRowStride,
          static_cast<long long>(lastChroma + 1), width, uvPixelStride);
    return false;
  }
  const uint64_t yNeeded = Reach(height, yRowStride, width - 1);
  // Odd heights round up too: 481 rows of Y go with 241 rows of chroma. The reach ends at the last
  // sample itself, so an interleaved V view that stops one byte short of a full row pair still
  // passes.
  const uint64_t uvNeeded = Reach((height + 1) / 2, uvRowStride, lastChroma);
  if (!CheckLength("Y", yLength, yNeeded, width, height) ||
      !CheckLength("U", uLength, uvNeeded, width, height) ||
      !CheckLength("V", vLength, uvNeeded, width, height)) {
    return false;
  }

  const Orientation orientation = Orientation::FromQuarterTurns(turns, transformation);
  const CameraFrame frame{{y, u, v, yRowStride, uvRowStride, uvPixelStride, width, height},
                          {},
                          colorSpace,
                          orientation};
  const bool turned = orientation.transpose();
  // A transposing orientation swaps the stored size, so a 640x480 source becomes a 480x640 frame.
  // frameBytes needs no change, since the product is the same. The lambda captures nothing,
  // because FrameWriter is a plain function pointer; the frame reaches it through `context`.
  return DeliverFrame(
      store, stamp, turned ? height : width, turned ? width : height, frameBytes,
      [](const void* context, uint8_t* dst, uint8_t* scratch) {
        const CameraFrame& f = *static_cast<const CameraFrame*>(context);
        ConvertYuvPlanes(f.yuv, f.colorSpace, f.orientation, dst, scratch);
      },
      &frame);
}

bool ProcessRGBAPlaneInto(FrameStore& store, const FrameStamp& stamp, const unsigned char* rgba,
                          unsigned int length, int rowStride, int width, int height,
                          int rotation, int transformation) {
  if (rgba == nullptr) {
    VLOGE("Null plane passed as input: rgba=%p", static_cast<const void*>(rgba));
    return false;
  }
  uint32_t frameBytes = 0;
  int turns = 0;
  if (!CheckFrameSize(width, height, &frameBytes) || !CheckRotation(rotation, &turns)) return false;
  // Widened before multiplying: a one-row frame of width 536870912 is 2^31 bytes long, which a
  // 32-bit int cannot hold.
  const int64_t rowBytes = static_cast<int64_t>(width) * 4;
  if (rowStride < rowBytes) {
    VLOGE("RGBA row stride %d is below 4*width = %lld", rowStride,
          static_cast<long long>(rowBytes));
    return false;
  }
  // The last offset is that of the final alpha byte. A 100x10 frame with stride 448 needs 9*448 +
  // 399 + 1 = 4432 bytes.
  if (!CheckLength("RGBA", length, Reach(height, rowStride, rowBytes - 1), width, height)) {
    return false;
  }

  const Orientation orientation = Orientation::FromQuarterTurns(turns, transformation);
  // The colour space is a filler 0 here, as the RGBA writer below does not read it.
  const CameraFrame frame{{}, {rgba, rowStride, width, height}, 0, orientation};
  const bool turned = orientation.transpose();
  return DeliverFrame(
      store, stamp, turned ? height : width, turned ? width : height, frameBytes,
      [](const void* context, uint8_t* dst, uint8_t* scratch) {
        const CameraFrame& f = *static_cast<const CameraFrame*>(context);
        CopyRgbaPlane(f.rgba, f.orientation, dst, scratch);
      },
      &frame);
}

bool ProcessPackedYUV422Into(FrameStore& store, const FrameStamp& stamp,
                             const unsigned char* data, unsigned int length, int rowStride,
                             int width, int height, int layout, int rotation,
                             int transformation, int colorSpace) {
  if (data == nullptr) {
    VLOGE("Null plane passed as input: data=%p", static_cast<const void*>(data));
    return false;
  }
  uint32_t frameBytes = 0;
  // Tested ahead of the parity check so that a width such as -3, whose remainder is also nonzero,
  // is reported as a bad size and not as an odd width.
  if (width < 1 || height < 1) {
    CheckFrameSize(width, height, &frameBytes);  // logs the size line
    return false;
  }
  // Two neighbouring pixels share one U and one V sample in four bytes, so an odd width would end
  // in half a pair.
  if (width % 2 != 0) {
    VLOGE("Odd width %d: packed 4:2:2 rows hold whole pixel pairs", width);
    return false;
  }
  // Both dimensions are positive by now, so this call can fail only on the total size, and it
  // fills frameBytes for delivery.
  if (!CheckFrameSize(width, height, &frameBytes)) return false;
  const int64_t rowBytes = static_cast<int64_t>(width) * 2;
  if (rowStride < rowBytes) {
    VLOGE("Packed 4:2:2 row stride %d is below 2*width = %lld", rowStride,
          static_cast<long long>(rowBytes));
    return false;
  }
  // Two bytes per pixel, again without the last row's padding: 640x480 at stride 1280 needs
  // 479*1280 + 1279 + 1 = 614400 bytes.
  if (!CheckLength("Packed 4:2:2", length, Reach(height, rowStride, rowBytes - 1), width,
                   height)) {
    return false;
  }
  // The layout travels to the converter as a plain int inside the plane description, so values
  // other than these two are stopped here.
  if (layout != VANTREL_YUYV && layout != VANTREL_UYVY) {
    VLOGE("Unsupported packed 4:2:2 layout: %d (must be 0 YUYV or 1 UYVY)", layout);
    return false;
  }
  int turns = 0;
  if (!CheckRotation(rotation, &turns) || !CheckColorSpace(colorSpace)) return false;

  const Orientation orientation = Orientation::FromQuarterTurns(turns, transformation);
  // The frame size, strides, layout, rotation and colour space have all been checked at this
  // point; the writer gets them as they are and has no way to report an error.
  const Packed422Frame frame{{data, rowStride, width, height, layout}, colorSpace, orientation};
  const bool turned = orientation.transpose();
  return DeliverFrame(
      store, stamp, turned ? height : width, turned ? width : height, frameBytes,
      [](const void* context, uint8_t* dst, uint8_t* scratch) {
        const Packed422Frame& f = *static_cast<const Packed422Frame*>(context);
        ConvertPacked422(f.plane, f.colorSpace, f.orientation, dst, scratch);
      },
      &frame);
}

}  // namespace vantrel
