// The eight orientations of a rectangle as one small value: transpose or
// not, then reverse the order of the rows or not, then reverse each row or
// not. Every orientation the library produces (the mirror flags, and the
// quarter turns of camera frames) is one of these, so the converters and the
// in-place transform take their paths from three bits and never need a
// general pixel map.
//
// For an output pixel (r, c) of an out-width x out-height frame, undo the
// reversals first:
//   r' = reverseRows    ? outHeight - 1 - r : r
//   c' = reverseEachRow ? outWidth  - 1 - c : c
// and the source pixel is (c', r') when transposed, else (r', c').
#ifndef VANTREL_TRANSFORM_ORIENTATION_H_
#define VANTREL_TRANSFORM_ORIENTATION_H_

#include <cstdint>

#include "common/codes.h"

namespace vantrel {

class Orientation {
 public:
  constexpr Orientation() : bits_(0) {}

  // FLIP_HORIZONTAL reverses each row, FLIP_VERTICAL the order of the rows;
  // other bits are ignored.
  static constexpr Orientation FromFlags(int flags) {
    return Orientation(((flags & kFlipHorizontal) ? kReverseEachRow : 0) |
                       ((flags & kFlipVertical) ? kReverseRows : 0));
  }

  // A clockwise quarter turn count (0..3), then `flags` applied to the
  // turned image. 90: out(r, c) = in(h-1-c, r); 270: out(r, c) = in(c, w-1-r).
  static constexpr Orientation FromQuarterTurns(int turns, int flags) {
    return Orientation(kTurns[turns & 3] ^ FromFlags(flags).bits_);
  }

  constexpr bool transpose() const { return (bits_ & kTranspose) != 0; }
  constexpr bool reverseRows() const { return (bits_ & kReverseRows) != 0; }
  constexpr bool reverseEachRow() const { return (bits_ & kReverseEachRow) != 0; }

  constexpr bool operator==(Orientation o) const { return bits_ == o.bits_; }
  constexpr bool operator!=(Orientation o) const { return bits_ != o.bits_; }

 private:
  enum : uint8_t { kReverseEachRow = 1, kReverseRows = 2, kTranspose = 4 };
  static constexpr uint8_t kTurns[4] = {0, kTranspose | kReverseEachRow,
                                        kReverseRows | kReverseEachRow, kTranspose | kReverseRows};
  explicit constexpr Orientation(int bits) : bits_(static_cast<uint8_t>(bits)) {}
  uint8_t bits_;
};

}  // namespace vantrel

#endif  // VANTREL_TRANSFORM_ORIENTATION_H_
