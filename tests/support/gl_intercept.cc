#include "support/gl_intercept.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <mutex>

#include "Vantrel.h"
#include "common/gles3_names.h"

namespace vtest {
namespace {

using vantrel::kPixelUnpackBuffer;
using vantrel::kPixelUnpackBufferBinding;
using vantrel::kUnpackRowLength;
using vantrel::kUnpackSkipPixels;
using vantrel::kUnpackSkipRows;

std::mutex glMutex;
std::vector<GlCall>& Calls() {
  static std::vector<GlCall>* calls = new std::vector<GlCall>();
  return *calls;
}
FakeGlState& State() {
  static FakeGlState* state = new FakeGlState();
  return *state;
}
bool Gles3(const FakeGlState& s) {
  return s.version != nullptr && std::strncmp(s.version, "OpenGL ES 3", 11) == 0;
}
bool RowState(const FakeGlState& s) { return Gles3(s) || s.unpackSubimage; }

}  // namespace

bool FakeGlState::operator==(const FakeGlState& o) const {
  const bool sameVersion = version == o.version ||
                           (version != nullptr && o.version != nullptr &&
                            std::strcmp(version, o.version) == 0);
  return sameVersion && answersQueries == o.answersQueries &&
         unpackAlignment == o.unpackAlignment && unpackRowLength == o.unpackRowLength &&
         unpackSkipRows == o.unpackSkipRows && unpackSkipPixels == o.unpackSkipPixels &&
         unpackBuffer == o.unpackBuffer && boundTexture == o.boundTexture &&
         unpackSubimage == o.unpackSubimage && otherTargetTexture == o.otherTargetTexture;
}

std::vector<GlCall> TakeGlCalls() {
  std::lock_guard<std::mutex> lock(glMutex);
  std::vector<GlCall> out;
  out.swap(Calls());
  return out;
}

void SetFakeGlState(const FakeGlState& state) {
  std::lock_guard<std::mutex> lock(glMutex);
  State() = state;
}

FakeGlState GetFakeGlState() {
  std::lock_guard<std::mutex> lock(glMutex);
  return State();
}

std::vector<uint8_t> UploadAt(int w, int h) {
  SetTexture(reinterpret_cast<void*>(uintptr_t{1}), w, h);
  GetRenderEventFunc()(0);
  SetTexture(nullptr, 0, 0);
  for (auto& c : TakeGlCalls())
    if (c.kind == GlCall::kTexSubImage) return c.pixels;
  return {};
}

}  // namespace vtest

extern "C" {

GL_APICALL const GLubyte* GL_APIENTRY glGetString(GLenum name) {
  std::lock_guard<std::mutex> lock(vtest::glMutex);
  const vtest::FakeGlState& s = vtest::State();
  if (name == GL_EXTENSIONS && s.version != nullptr) {
    // A near miss first: only the whole name counts.
    return reinterpret_cast<const GLubyte*>(
        s.unpackSubimage ? "GL_EXT_unpack_subimage2 GL_OES_rgb8_rgba8 GL_EXT_unpack_subimage"
                         : "GL_EXT_unpack_subimage2 GL_OES_rgb8_rgba8");
  }
  if (name != GL_VERSION) return nullptr;
  return reinterpret_cast<const GLubyte*>(s.version);
}

GL_APICALL void GL_APIENTRY glGetIntegerv(GLenum name, GLint* data) {
  std::lock_guard<std::mutex> lock(vtest::glMutex);
  const vtest::FakeGlState& s = vtest::State();
  if (!s.answersQueries) return;
  const bool gles3 = vtest::Gles3(s);
  const bool rows = vtest::RowState(s);
  switch (name) {
    case GL_UNPACK_ALIGNMENT: *data = s.unpackAlignment; break;
    case GL_TEXTURE_BINDING_2D: *data = static_cast<GLint>(s.boundTexture); break;
    case vtest::kUnpackRowLength: if (rows) *data = s.unpackRowLength; break;
    case vtest::kUnpackSkipRows: if (rows) *data = s.unpackSkipRows; break;
    case vtest::kUnpackSkipPixels: if (rows) *data = s.unpackSkipPixels; break;
    case vtest::kPixelUnpackBufferBinding:
      if (gles3) *data = static_cast<GLint>(s.unpackBuffer);
      break;
    default: break;
  }
}

GL_APICALL void GL_APIENTRY glPixelStorei(GLenum name, GLint value) {
  std::lock_guard<std::mutex> lock(vtest::glMutex);
  vtest::FakeGlState& s = vtest::State();
  switch (name) {
    case GL_UNPACK_ALIGNMENT: s.unpackAlignment = value; break;
    case vtest::kUnpackRowLength: s.unpackRowLength = value; break;
    case vtest::kUnpackSkipRows: s.unpackSkipRows = value; break;
    case vtest::kUnpackSkipPixels: s.unpackSkipPixels = value; break;
    default: break;
  }
}

GL_APICALL void GL_APIENTRY glBindBuffer(GLenum target, GLuint buffer) {
  std::lock_guard<std::mutex> lock(vtest::glMutex);
  if (target == vtest::kPixelUnpackBuffer) vtest::State().unpackBuffer = buffer;
}

GL_APICALL void GL_APIENTRY glBindTexture(GLenum target, GLuint texture) {
  std::lock_guard<std::mutex> lock(vtest::glMutex);
  vtest::GlCall c{};
  c.kind = vtest::GlCall::kBind;
  c.target = target;
  c.texture = texture;
  vtest::FakeGlState& s = vtest::State();
  if (target == GL_TEXTURE_2D && (texture == 0 || texture != s.otherTargetTexture)) {
    s.boundTexture = texture;
  }
  vtest::Calls().push_back(std::move(c));
}

GL_APICALL void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint xoffset,
                                            GLint yoffset, GLsizei width, GLsizei height,
                                            GLenum format, GLenum type, const void* pixels) {
  std::lock_guard<std::mutex> lock(vtest::glMutex);
  const vtest::FakeGlState& s = vtest::State();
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
  c.state = s;
  const bool gles3 = vtest::Gles3(s);
  const bool rows = vtest::RowState(s);
  // With an unpack buffer bound the pointer is an offset into it: nothing
  // is read from client memory.
  if (width > 0 && height > 0 && pixels != nullptr && !(gles3 && s.unpackBuffer != 0)) {
    const size_t rowPixels = rows && s.unpackRowLength > 0 ? s.unpackRowLength : width;
    const size_t align = s.unpackAlignment > 0 ? s.unpackAlignment : 1;
    const size_t stride = (rowPixels * 4 + align - 1) / align * align;
    const auto* p = static_cast<const uint8_t*>(pixels);
    if (rows) p += s.unpackSkipRows * stride + s.unpackSkipPixels * 4;
    for (GLsizei r = 0; r < height; ++r) {
      c.pixels.insert(c.pixels.end(), p + r * stride, p + r * stride + width * 4);
    }
  }
  vtest::Calls().push_back(std::move(c));
}

}  // extern "C"
