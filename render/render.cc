// Texture target and the render-event upload of the newest frame.
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Vantrel.h"
#include "common/log.h"
#include "pipeline/frame_store.h"

namespace vantrel {
namespace {

// Guarded by frameMutex.
void* textureHandle = nullptr;
int textureWidth = 0;
int textureHeight = 0;

void OnRenderEvent(int /*eventId*/) {
  try {
    std::lock_guard<std::mutex> lock(frameMutex);
    if (textureHandle == nullptr || !frontBuffer) return;
    // In 64 bits and sign-checked: a 32-bit product wraps (65536x16384
    // "needs" 0 bytes, -1x-1 needs 4), and the upload would then read far
    // past the stored frame.
    const uint64_t required = static_cast<uint64_t>(static_cast<uint32_t>(textureWidth)) *
                              static_cast<uint32_t>(textureHeight) * 4u;
    if (textureWidth < 0 || textureHeight < 0 || bufferSize != required) {
      VLOGE("Buffer size is smaller than required texture size %zu = %d",
            static_cast<size_t>(bufferSize), static_cast<int>(static_cast<uint32_t>(required)));
      return;
    }
    // The handle's value is the GL texture name.
    const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(textureHandle));
    glBindTexture(GL_TEXTURE_2D, name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth, textureHeight, GL_RGBA,
                    GL_UNSIGNED_BYTE, frontBuffer.get());
  } catch (...) {
  }
}

}  // namespace
}  // namespace vantrel

extern "C" void SetTexture(void* textureHandle, int width, int height) {
  try {
    std::lock_guard<std::mutex> lock(vantrel::frameMutex);
    vantrel::textureHandle = textureHandle;
    vantrel::textureWidth = width;
    vantrel::textureHeight = height;
  } catch (...) {
  }
}

extern "C" RenderEventFunc GetRenderEventFunc() { return vantrel::OnRenderEvent; }
