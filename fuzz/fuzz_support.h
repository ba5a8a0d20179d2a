// What the fuzz targets share: the input, operands read from the front of
// libFuzzer's bytes (zero once they run out), and the check that ends the
// run on a broken promise.
#ifndef VANTREL_FUZZ_FUZZ_SUPPORT_H_
#define VANTREL_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vfuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "vantrel fuzz: broken promise: %s\n", what);
  std::abort();
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t Byte() { return p_ == end_ ? 0 : *p_++; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }

  // A width or height: small values (0, 1, odd and even) most often, then
  // camera-like sizes, negatives, values whose byte counts overflow 32 bits,
  // and any 32-bit value.
  int Dim() {
    static const int kBig[] = {
        16384, 23170, 23171, 32767, 32768, 32769, 46340, 46341, 65535, 65536,
        65537, 1 << 20, (1 << 20) + 1, 1 << 24, 1 << 30, 0x7fffffff,
    };
    const uint8_t b = Byte();
    if (b < 128) return b;
    switch (b >> 4) {
      case 8:
      case 9: return static_cast<int>(Byte() | (Byte() << 8)) & 0x0fff;  // up to 4095
      case 10:
      case 11: return -1 - (b & 0x1f);
      case 12: return (b & 0x0f) == 0x0f ? INT32_MIN : -(1 << (b & 0x0f)) * 1024;
      case 13:
      case 14: return kBig[b & 0x0f];
      default: return I32();
    }
  }

  // -1 .. 8 cover the seven formats and their neighbours; 0xff takes any
  // 32-bit value.
  int Format() {
    const uint8_t b = Byte();
    if (b == 0xff) return I32();
    return static_cast<int>(b % 10) - 1;
  }

  // Sign-extended, so high bits and negative flag sets occur.
  int Flags() { return static_cast<int8_t>(Byte()); }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace vfuzz

#define CHECK(cond)                  \
  do {                               \
    if (!(cond)) vfuzz::Fail(#cond); \
  } while (0)

#endif  // VANTREL_FUZZ_FUZZ_SUPPORT_H_
