// The GL back-end: the calls of one upload, made safe under whatever unpack
// state the host left, and leaving that state as it was.
#include <GLES2/gl2.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "Vantrel.h"
#include "common/gles3_names.h"
#include "common/log.h"
#include "render/gl_upload.h"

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
// state.
bool IsGles3() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  static const char kPrefix[] = "OpenGL ES ";
  if (version == nullptr || std::strncmp(version, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char major = version[sizeof kPrefix - 1];
  return major >= '3' && major <= '9';
}

// GLES 2 contexts with GL_EXT_unpack_subimage (many phone drivers) have the
// same row-length and skip state as GLES 3, under the same values.
bool HasUnpackSubimage() {
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (all == nullptr) return false;
  static const char kName[] = "GL_EXT_unpack_subimage";
  const size_t n = sizeof kName - 1;
  for (const char* p = std::strstr(all, kName); p != nullptr; p = std::strstr(p + n, kName)) {
    if ((p == all || p[-1] == ' ') && (p[n] == '\0' || p[n] == ' ')) return true;
  }
  return false;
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

}  // namespace

// Rows are width*4 bytes, so alignment 4 (the GL default) reads them packed;
// 8, or a row length or skip, would read past the stored frame. A bound
// unpack buffer would turn the pointer into an offset into that buffer.
bool UploadToTexture(const TextureUpload& u) {
  // Every GLES context answers this; nothing does without a current one.
  const GLint texture = Query(GL_TEXTURE_BINDING_2D);
  if (texture == kUnanswered) return false;
  const bool gles3 = IsGles3();
  const bool rowState = gles3 || HasUnpackSubimage();
  PixelStore alignment{GL_UNPACK_ALIGNMENT, 0};
  PixelStore rowParams[] = {{kUnpackRowLength, 0}, {kUnpackSkipRows, 0}, {kUnpackSkipPixels, 0}};
  GLint unpackBuffer = 0;

  Set(&alignment, 4);
  if (rowState) {
    for (PixelStore& p : rowParams) Set(&p, 0);
  }
  if (gles3) {
    unpackBuffer = Query(kPixelUnpackBufferBinding);
    if (unpackBuffer != 0) glBindBuffer(kPixelUnpackBuffer, 0);
  }
  glBindTexture(GL_TEXTURE_2D, u.texture);
  // A name of another target (a cube map) fails to bind and leaves the
  // host's texture bound, which the upload would then overwrite.
  const bool bound = Query(GL_TEXTURE_BINDING_2D) == static_cast<GLint>(u.texture);
  if (bound) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, u.width, u.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    u.pixels);
  }

  if (static_cast<GLuint>(texture) != u.texture) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  }
  if (gles3 && unpackBuffer != 0 && unpackBuffer != kUnanswered) {
    glBindBuffer(kPixelUnpackBuffer, static_cast<GLuint>(unpackBuffer));
  }
  if (rowState) {
    for (const PixelStore& p : rowParams) Restore(p, 0);
  }
  Restore(alignment, 4);
  if (!bound) VLOGE("Texture %u is not a 2D texture of this context: nothing uploaded", u.texture);
  return bound;
}

}  // namespace vantrel
