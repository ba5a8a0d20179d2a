#include "support/gl_intercept.h"

#include <GLES2/gl2.h>

#include <mutex>

namespace vtest {
namespace {
std::mutex glMutex;
std::vector<GlCall>& Calls() {
  static std::vector<GlCall>* calls = new std::vector<GlCall>();
  return *calls;
}
}  // namespace

std::vector<GlCall> TakeGlCalls() {
  std::lock_guard<std::mutex> lock(glMutex);
  std::vector<GlCall> out;
  out.swap(Calls());
  return out;
}

}  // namespace vtest

extern "C" {

GL_APICALL void GL_APIENTRY glBindTexture(GLenum target, GLuint texture) {
  std::lock_guard<std::mutex> lock(vtest::glMutex);
  vtest::GlCall c{};
  c.kind = vtest::GlCall::kBind;
  c.target = target;
  c.texture = texture;
  vtest::Calls().push_back(std::move(c));
}

GL_APICALL void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint xoffset,
                                            GLint yoffset, GLsizei width, GLsizei height,
                                            GLenum format, GLenum type, const void* pixels) {
  vtest::GlCall c{};
  c.kind = vtest::GlCall::kTexSubImage;
  c.target = target;
  c.level = level;
  c.x = xoffset;
  c.y = yoffset;
  c.width = width;
  c.height = height;
  c.format = format;
  c.type = type;
  if (width > 0 && height > 0 && pixels != nullptr) {
    const auto* p = static_cast<const uint8_t*>(pixels);
    c.pixels.assign(p, p + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  }
  std::lock_guard<std::mutex> lock(vtest::glMutex);
  vtest::Calls().push_back(std::move(c));
}

}  // extern "C"
