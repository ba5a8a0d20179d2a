// vantrel_cost CASE REPEAT: runs CASE REPEAT times on a 320x240 frame.
//
// Frames are allocated and filled before the first run whatever REPEAT is,
// so the instruction count of (REPEAT = 3) minus (REPEAT = 1), halved, is the
// cost of one call. Nothing is printed on success.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Vantrel.h"
#include "libyuv.h"

// The library logs through __android_log_print; a definition here takes
// precedence over liblog's, so logging costs a call and a return only.
extern "C" int __android_log_print(int, const char*, const char*, ...) { return 0; }

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kPixels = kWidth * kHeight;

struct Frames {
  std::vector<uint32_t> srcWords = std::vector<uint32_t>(kPixels);
  std::vector<uint32_t> dstWords = std::vector<uint32_t>(kPixels);
  uint8_t* const srcBytes = reinterpret_cast<uint8_t*>(srcWords.data());
  uint8_t* const dstBytes = reinterpret_cast<uint8_t*>(dstWords.data());
  Frames() {
    // Deterministic, varied bytes (every kernel here is data-independent,
    // but libyuv's C paths need not be), a word at a time so that setup
    // stays small next to what is measured.
    uint32_t s = 12345;
    for (size_t i = 0; i < srcWords.size(); ++i) {
      s = s * 1103515245u + 12345u;
      srcWords[i] = s;
      dstWords[i] = s ^ 0x5A5A5A5Au;
    }
  }
  const uint8_t* y() const { return srcBytes; }
  const uint8_t* chroma() const { return srcBytes + kPixels; }
};

typedef void (*CaseFunc)(Frames& f);

struct Case {
  const char* name;
  CaseFunc run;
};

const Case kCases[] = {
    // Ours, through the exported interface.
    {"ours-nv21", [](Frames& f) { NV21ToRGBA(f.srcBytes, f.dstBytes, kWidth, kHeight); }},
    {"ours-nv12", [](Frames& f) { NV12ToRGBA(f.srcBytes, f.dstBytes, kWidth, kHeight); }},
    {"ours-i420", [](Frames& f) { YUV420ToRGBA(f.srcBytes, f.dstBytes, kWidth, kHeight); }},
    {"ours-raw", [](Frames& f) { RAWToRGBA(f.srcBytes, f.dstBytes, kWidth, kHeight); }},
    {"ours-rgb24", [](Frames& f) { RGBToRGBA(f.srcBytes, f.dstBytes, kWidth, kHeight); }},
    {"ours-rgb565", [](Frames& f) { RGB565ToRGBA(f.srcBytes, f.dstBytes, kWidth, kHeight); }},
    {"ours-flip8",
     [](Frames& f) { ApplyTransformation(f.dstBytes, kWidth, kHeight, FLIP_HORIZONTAL); }},
    {"ours-flip16",
     [](Frames& f) { ApplyTransformation(f.dstBytes, kWidth, kHeight, FLIP_VERTICAL); }},
    {"ours-flip24",
     [](Frames& f) {
       ApplyTransformation(f.dstBytes, kWidth, kHeight,
                           static_cast<Transformation>(FLIP_HORIZONTAL | FLIP_VERTICAL));
     }},
    {"ours-process-nv21-0",
     [](Frames& f) {
       ProcessBuffer(f.srcBytes, kWidth, kHeight, kPixels * 3 / 2, PIXEL_FORMAT_NV21,
                     static_cast<Transformation>(0));
     }},
    {"ours-process-nv21-24",
     [](Frames& f) {
       ProcessBuffer(f.srcBytes, kWidth, kHeight, kPixels * 3 / 2, PIXEL_FORMAT_NV21,
                     static_cast<Transformation>(FLIP_HORIZONTAL | FLIP_VERTICAL));
     }},

    // Packed 4:2:2 through the whole entry (the frame is stored like any
    // other), rows of exactly 2 * width bytes, BT.601 limited range as
    // libyuv's YUY2ToARGB / UYVYToARGB.
    {"ours-yuyv",
     [](Frames& f) {
       ProcessPackedYUV422(f.srcBytes, 2 * kPixels, 2 * kWidth, kWidth, kHeight, VANTREL_YUYV, 0,
                           0, VANTREL_BT601_LIMITED);
     }},
    {"ours-uyvy",
     [](Frames& f) {
       ProcessPackedYUV422(f.srcBytes, 2 * kPixels, 2 * kWidth, kWidth, kHeight, VANTREL_UYVY, 0,
                           0, VANTREL_BT601_LIMITED);
     }},

    // libyuv's counterparts. ABGR in libyuv's naming is R,G,B,A in memory.
    {"libyuv-nv21",
     [](Frames& f) {
       libyuv::NV21ToABGR(f.y(), kWidth, f.chroma(), kWidth, f.dstBytes, 4 * kWidth, kWidth,
                          kHeight);
     }},
    {"libyuv-nv12",
     [](Frames& f) {
       libyuv::NV12ToABGR(f.y(), kWidth, f.chroma(), kWidth, f.dstBytes, 4 * kWidth, kWidth,
                          kHeight);
     }},
    {"libyuv-i420",
     [](Frames& f) {
       const uint8_t* u = f.chroma();
       const uint8_t* v = u + kPixels / 4;
       libyuv::I420ToABGR(f.y(), kWidth, u, kWidth / 2, v, kWidth / 2, f.dstBytes, 4 * kWidth,
                          kWidth, kHeight);
     }},
    {"libyuv-raw",
     [](Frames& f) {
       libyuv::J400ToARGB(f.y(), kWidth, f.dstBytes, 4 * kWidth, kWidth, kHeight);
     }},
    {"libyuv-rgb24",
     [](Frames& f) {
       libyuv::RGB24ToARGB(f.srcBytes, 3 * kWidth, f.dstBytes, 4 * kWidth, kWidth, kHeight);
     }},
    {"libyuv-rgb565",
     [](Frames& f) {
       libyuv::RGB565ToARGB(f.srcBytes, 2 * kWidth, f.dstBytes, 4 * kWidth, kWidth,
                            kHeight);
     }},
    // B,G,R,A in memory: the same work as our R,G,B,A.
    {"libyuv-yuy2",
     [](Frames& f) {
       libyuv::YUY2ToARGB(f.srcBytes, 2 * kWidth, f.dstBytes, 4 * kWidth, kWidth, kHeight);
     }},
    {"libyuv-uyvy",
     [](Frames& f) {
       libyuv::UYVYToARGB(f.srcBytes, 2 * kWidth, f.dstBytes, 4 * kWidth, kWidth, kHeight);
     }},
    // libyuv has no in-place mirrors: source and destination differ.
    {"libyuv-flip8",
     [](Frames& f) {
       libyuv::ARGBMirror(f.srcBytes, 4 * kWidth, f.dstBytes, 4 * kWidth, kWidth, kHeight);
     }},
    {"libyuv-flip16",
     [](Frames& f) {
       libyuv::ARGBCopy(f.srcBytes, 4 * kWidth, f.dstBytes, 4 * kWidth, kWidth, -kHeight);
     }},
    {"libyuv-flip24",
     [](Frames& f) {
       libyuv::ARGBRotate(f.srcBytes, 4 * kWidth, f.dstBytes, 4 * kWidth, kWidth, kHeight,
                          libyuv::kRotate180);
     }},
};

// Camera planes: the 320x240 frame as a camera hands it over, rows padded
// to 384 bytes, V then U interleaved (u = v + 1); and an RGBA plane.
constexpr int kCameraStride = 384;
void CameraYuv(Frames& f, int rotation) {
  const uint8_t* y = f.srcBytes;
  const uint8_t* v = y + kCameraStride * kHeight;
  const unsigned yLength = kCameraStride * (kHeight - 1) + kWidth;
  const unsigned vLength = kCameraStride * (kHeight / 2 - 1) + kWidth - 1;
  ProcessYUVPlanes(y, yLength, kCameraStride, v + 1, vLength, v, vLength, kCameraStride, 2,
                   kWidth, kHeight, rotation, 0, VANTREL_BT601_LIMITED);
}
void CameraRgba(Frames& f, int rotation) {
  ProcessRGBAPlane(f.srcBytes, 4 * kPixels, 4 * kWidth, kWidth, kHeight, rotation, 0);
}

// Packed 4:2:2 rows padded like the camera planes' (by 64 bytes), so that
// the turn is compared on the same terms.
constexpr int kPacked422Stride = 2 * kWidth + 64;
void CameraYuyv(Frames& f, int rotation) {
  ProcessPackedYUV422(f.srcBytes, kPacked422Stride * (kHeight - 1) + 2 * kWidth,
                      kPacked422Stride, kWidth, kHeight, VANTREL_YUYV, rotation, 0,
                      VANTREL_BT601_LIMITED);
}

const Case kCameraCases[] = {
    {"ours-camera-nv21-0", [](Frames& f) { CameraYuv(f, 0); }},
    {"ours-camera-nv21-90", [](Frames& f) { CameraYuv(f, 90); }},
    {"ours-camera-rgba-0", [](Frames& f) { CameraRgba(f, 0); }},
    {"ours-camera-rgba-90", [](Frames& f) { CameraRgba(f, 90); }},
    {"ours-camera-yuyv-0", [](Frames& f) { CameraYuyv(f, 0); }},
    {"ours-camera-yuyv-90", [](Frames& f) { CameraYuyv(f, 90); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CASE REPEAT\ncases:", argv[0]);
    for (const Case& c : kCases) std::fprintf(stderr, " %s", c.name);
    for (const Case& c : kCameraCases) std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const int repeat = std::atoi(argv[2]);
  for (const Case* table : {kCases, kCameraCases}) {
    const size_t n = table == kCases ? sizeof kCases / sizeof kCases[0]
                                     : sizeof kCameraCases / sizeof kCameraCases[0];
    for (size_t k = 0; k < n; ++k) {
      if (std::strcmp(table[k].name, argv[1]) != 0) continue;
      Frames frames;
      for (int i = 0; i < repeat; ++i) table[k].run(frames);
      return 0;
    }
  }
  std::fprintf(stderr, "unknown case %s\n", argv[1]);
  return 2;
}
