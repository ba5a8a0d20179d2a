// The block walk every SIMD row kernel shares.
#ifndef VANTREL_COMMON_BLOCK_LOOP_H_
#define VANTREL_COMMON_BLOCK_LOOP_H_

namespace vantrel {

// Calls block(x) for blocks of N items at x = 0, N, 2N, ... and, when N does
// not divide `width`, once more at x = width - N, so the last block ends
// exactly at the row's end. Needs width >= N.
//
// Why this never over-reads: every block lies inside [0, width), so a kernel
// whose block touches only its own items' input reads nothing its scalar twin
// does not. The last block overlaps items already done and writes them again
// with the same values, which is safe because dst never aliases the source.
// For YUV rows, pass the even part of the width: the last block then starts
// on an even pixel and its chroma stays on pair boundaries.
template <int N, typename Block>
inline void ForEachBlock(int width, Block block) {
  int x = 0;
  for (; x + N <= width; x += N) block(x);
  if (x < width) block(width - N);
}

}  // namespace vantrel

#endif  // VANTREL_COMMON_BLOCK_LOOP_H_
