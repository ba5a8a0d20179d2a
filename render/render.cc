// The render event: the GL calls of one upload of the newest frame.
#include <GLES2/gl2.h>

#include "Vantrel.h"
#include "pipeline/frame_store.h"

namespace vantrel {
namespace {

void UploadToTexture(const TextureUpload& u) {
  glBindTexture(GL_TEXTURE_2D, u.texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, u.width, u.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  u.pixels);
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
