// Stand-ins for the GL calls the uploader makes, defined in the test
// executable so they take precedence over libGLESv2's. They keep a small
// model of the context's state (version string, unpack state, bindings),
// record every bind and upload, and read the uploaded pixels the way a
// driver does: rows at the stride the unpack state gives, so a wrong state
// shows as wrong bytes (and, past the frame, as an ASan report).
#ifndef VANTREL_TESTS_GL_INTERCEPT_H_
#define VANTREL_TESTS_GL_INTERCEPT_H_

#include <cstdint>
#include <vector>

namespace vtest {

struct FakeGlState {
  const char* version = "OpenGL ES 2.0";  // glGetString(GL_VERSION); null answers nothing
  bool answersQueries = true;  // false: glGetIntegerv leaves its output untouched
  int unpackAlignment = 4;
  // Listed in GL_EXTENSIONS: a GLES 2 context with the row-length and skip
  // state below.
  bool unpackSubimage = false;
  // GLES 3 or unpackSubimage only: any other context neither reports nor
  // applies these, as a real GLES 2 context does.
  int unpackRowLength = 0, unpackSkipRows = 0, unpackSkipPixels = 0;
  unsigned unpackBuffer = 0;  // GL_PIXEL_UNPACK_BUFFER binding
  unsigned boundTexture = 0;  // GL_TEXTURE_BINDING_2D
  // A name of another target (a cube map): binding it to GL_TEXTURE_2D
  // fails and leaves the binding as it was.
  unsigned otherTargetTexture = 0;
  bool operator==(const FakeGlState& o) const;
};

struct GlCall {
  enum Kind { kBind, kTexSubImage } kind;
  unsigned target;
  unsigned texture;   // kBind
  int level, x, y, width, height;
  unsigned format, type;
  FakeGlState state;  // kTexSubImage: the state the upload ran under
  std::vector<uint8_t> pixels;  // kTexSubImage: width * height * 4 bytes read
};

std::vector<GlCall> TakeGlCalls();
// The state model; TakeGlCalls leaves it alone.
void SetFakeGlState(const FakeGlState& state);
FakeGlState GetFakeGlState();

// The stored frame as the render event uploads it into a texture of w x h
// (set for the event only); empty when nothing was uploaded.
std::vector<uint8_t> UploadAt(int w, int h);

}  // namespace vtest

#endif  // VANTREL_TESTS_GL_INTERCEPT_H_
