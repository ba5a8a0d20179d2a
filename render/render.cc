// The render event: the GL calls of one upload, made safe under whatever
// unpack state the host left, and leaving that state as it was.
#include <GLES2/gl2.h>

#include <climits>
#include <cstring>

#include "Vantrel.h"
#include "common/gles3_names.h"
#include "pipeline/frame_store.h"

namespace vantrel {
namespace {

// What glGetIntegerv leaves behind when it does not answer (no current
// context, or a name the context does not know): no real value is INT_MIN.
constexpr GLint kUnanswered = INT_MIN;

GLint Query(GLenum name) {
  GLint value = kUnanswered;
  glGetIntegerv(name, &value);
  return value;
}

// "OpenGL ES 3.x" and later have the row-length, skip and unpack-buffer
// state; a context that answers nothing is treated as GLES 2.
bool HasGles3Unpack() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  static const char kPrefix[] = "OpenGL ES ";
  if (version == nullptr || std::strncmp(version, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char major = version[sizeof kPrefix - 1];
  return major >= '3' && major <= '9';
}

// One unpack parameter: set to what the upload needs, put back afterwards.
// A value the context would not tell cannot be put back and is left set.
struct PixelStore {
  GLenum name;
  GLint saved;
};

void Set(PixelStore* p, GLint want) {
  p->saved = Query(p->name);
  if (p->saved != want) glPixelStorei(p->name, want);
}

void Restore(const PixelStore& p, GLint want) {
  if (p.saved != want && p.saved != kUnanswered) glPixelStorei(p.name, p.saved);
}

// Rows are width*4 bytes, so alignment 4 (the GL default) reads them packed;
// 8, or a row length or skip, would read past the stored frame. A bound
// unpack buffer would turn the pointer into an offset into that buffer.
void UploadToTexture(const TextureUpload& u) {
  const bool gles3 = HasGles3Unpack();
  PixelStore alignment{GL_UNPACK_ALIGNMENT, 0};
  PixelStore gles3Params[] = {{kUnpackRowLength, 0}, {kUnpackSkipRows, 0}, {kUnpackSkipPixels, 0}};
  GLint unpackBuffer = 0;
  const GLint texture = Query(GL_TEXTURE_BINDING_2D);

  Set(&alignment, 4);
  if (gles3) {
    for (PixelStore& p : gles3Params) Set(&p, 0);
    unpackBuffer = Query(kPixelUnpackBufferBinding);
    if (unpackBuffer != 0) glBindBuffer(kPixelUnpackBuffer, 0);
  }
  glBindTexture(GL_TEXTURE_2D, u.texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, u.width, u.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  u.pixels);

  if (texture != kUnanswered && static_cast<GLuint>(texture) != u.texture) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  }
  if (gles3) {
    if (unpackBuffer != 0 && unpackBuffer != kUnanswered) {
      glBindBuffer(kPixelUnpackBuffer, static_cast<GLuint>(unpackBuffer));
    }
    for (const PixelStore& p : gles3Params) Restore(p, 0);
  }
  Restore(alignment, 4);
}

void OnRenderEvent(int /*eventId*/) {
  try {
    UploadNewestFrame(UploadToTexture);
  } catch (...) {
  }
}

}  // namespace
}  // namespace vantrel

extern "C" void SetTexture(void* textureHandle, int width, int height) {
  try {
    vantrel::SetTextureTarget(textureHandle, width, height);
  } catch (...) {
  }
}

extern "C" RenderEventFunc GetRenderEventFunc() { return vantrel::OnRenderEvent; }
