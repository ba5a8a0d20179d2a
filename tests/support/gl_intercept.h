// Stand-ins for the two GL calls the uploader makes, defined in the test
// executable so they take precedence over libGLESv2's. They record each call
// and copy the uploaded pixels.
#ifndef VANTREL_TESTS_GL_INTERCEPT_H_
#define VANTREL_TESTS_GL_INTERCEPT_H_

#include <cstdint>
#include <vector>

namespace vtest {

struct GlCall {
  enum Kind { kBind, kTexSubImage } kind;
  unsigned target;
  unsigned texture;   // kBind
  int level, x, y, width, height;
  unsigned format, type;
  std::vector<uint8_t> pixels;  // kTexSubImage: width * height * 4 bytes
};

std::vector<GlCall> TakeGlCalls();

}  // namespace vtest

#endif  // VANTREL_TESTS_GL_INTERCEPT_H_
