// Camera-style planes for tests, and the frames the camera entries must
// store for them, built from the oracle's pixel and orientation definitions
// (support/reference.h).
#ifndef VANTREL_TESTS_CAMERA_PLANES_H_
#define VANTREL_TESTS_CAMERA_PLANES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtest {

// How the chroma planes sit in memory.
enum class Chroma {
  kPlanar,        // pixel stride 1, two allocations
  kNV12,          // one block, u at +0, v at +1, pixel stride 2 (the camera's)
  kNV21,          // one block, v at +0, u at +1, pixel stride 2
  kStride2Apart,  // pixel stride 2, u and v in two allocations
  kStride3,       // pixel stride 3, one block, v = u + 1
};
const char* ChromaName(Chroma c);

// Bytes placed so that the last byte a plane may be read at is the last
// byte of its heap block (an over-read faults under AddressSanitizer), and
// the plane starts `misalign` bytes past the allocator's alignment.
class Block {
 public:
  Block(size_t bytes, int misalign);
  uint8_t* data() { return data_; }

 private:
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* data_;
};

struct YuvFrame {
  const uint8_t *y, *u, *v;
  unsigned yLength, uLength, vLength;  // exactly the bytes the indexing reaches
  int yRowStride, uvRowStride, uvPixelStride, width, height;
  std::vector<std::unique_ptr<Block>> blocks;
};

// Random content; rows padded by `padding` bytes (luma and chroma both).
YuvFrame MakeYuvFrame(int width, int height, Chroma chroma, int padding, uint32_t seed);

struct RgbaFrame {
  const uint8_t* rgba;
  unsigned length;
  int rowStride, width, height;
  std::unique_ptr<Block> block;
};
RgbaFrame MakeRgbaFrame(int width, int height, int padding, uint32_t seed);

// Packed 4:2:2 rows of width*2 bytes padded by `padding`; `length` ends at
// the last row's last pair (no padding after it), at the end of the block.
struct Packed422Frame {
  const uint8_t* data;
  unsigned length;
  int rowStride, width, height;
  std::unique_ptr<Block> block;
};
Packed422Frame MakePacked422Frame(int width, int height, int padding, uint32_t seed);

// The oriented packed RGBA frame the entries must store.
std::vector<uint8_t> ReferenceYuv(const YuvFrame& f, int rotation, int flags, int colorSpace);
std::vector<uint8_t> ReferenceRgba(const RgbaFrame& f, int rotation, int flags);
std::vector<uint8_t> ReferencePacked422(const Packed422Frame& f, int layout, int rotation,
                                        int flags, int colorSpace);

}  // namespace vtest

#endif  // VANTREL_TESTS_CAMERA_PLANES_H_
