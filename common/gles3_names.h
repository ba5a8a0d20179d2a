// GLES 3 pixel-unpack names (values from GLES3/gl3.h). The calls that use
// them, glPixelStorei, glGetIntegerv and glBindBuffer, are GLES 2 entry
// points, so libGLESv2 is all the library links.
#ifndef VANTREL_COMMON_GLES3_NAMES_H_
#define VANTREL_COMMON_GLES3_NAMES_H_

#include <GLES2/gl2.h>

namespace vantrel {

constexpr GLenum kUnpackRowLength = 0x0CF2;
constexpr GLenum kUnpackSkipRows = 0x0CF3;
constexpr GLenum kUnpackSkipPixels = 0x0CF4;
constexpr GLenum kPixelUnpackBuffer = 0x88EC;
constexpr GLenum kPixelUnpackBufferBinding = 0x88EF;

}  // namespace vantrel

#endif  // VANTREL_COMMON_GLES3_NAMES_H_
