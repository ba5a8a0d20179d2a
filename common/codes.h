// The interface's codes the kernels and the plane code need, without the
// interface itself: no kernel sees a public header. api/convert.cc checks
// each against include/Vantrel.h.
#ifndef VANTREL_COMMON_CODES_H_
#define VANTREL_COMMON_CODES_H_

namespace vantrel {

// Transformation flags.
constexpr int kFlipHorizontal = 8;
constexpr int kFlipVertical = 16;

// VantrelColorSpace values.
constexpr int kColorSpaceBt601Limited = 0;
constexpr int kColorSpaceBt601Full = 1;
constexpr int kColorSpaceBt709Limited = 2;
constexpr int kColorSpaceBt709Full = 3;

// VantrelPacked422Layout values.
constexpr int kLayoutYuyv = 0;
constexpr int kLayoutUyvy = 1;

}  // namespace vantrel

#endif  // VANTREL_COMMON_CODES_H_
