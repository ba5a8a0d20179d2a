// The exported host-facing entries of stream 0 and the streams' render
// event: the callback slot, the texture target and the render events.
#include <cstdint>

#include "Vantrel.h"
#include "api/guard.h"
#include "common/log.h"
#include "pipeline/stream.h"
#include "render/gl_upload.h"

namespace vantrel {
namespace {

void OnRenderEvent(int /*eventId*/) {
  Guarded([] { TheFrameStore().UploadNewest(UploadToTexture); });
}

void OnStreamRenderEvent(int stream) {
  Guarded([=] {
    StreamRef s(stream, "Render event");
    if (s) s->store.UploadNewest(UploadToTexture);
  });
}

void SetTextureOf(FrameStore& store, const char* caller, void* textureHandle, int width,
                  int height) {
  // GL names are 32-bit: a wider value would be truncated into another
  // texture's name.
  if (reinterpret_cast<uintptr_t>(textureHandle) > UINT32_MAX) {
    VLOGE("%s refused: handle %p is not a 32-bit GL texture name", caller, textureHandle);
    return;
  }
  store.SetTarget(textureHandle, width, height);
}

}  // namespace
}  // namespace vantrel

using vantrel::Guarded;

extern "C" void RegisterTextureUpdateCallback(int callbackId, TextureUpdateCallback callback) {
  Guarded([=] { vantrel::TheCallbackSlot().Register(callbackId, callback); });
}

extern "C" void UnregisterTextureUpdateCallback(int /*callbackId*/,
                                                TextureUpdateCallback callback) {
  Guarded([=] { vantrel::TheCallbackSlot().Unregister(callback); });
}

// An exception thrown by the host's callback stops here.
extern "C" void NotifyTextureUpdate(int width, int height, int sizeChanged) {
  Guarded([=] { vantrel::TheCallbackSlot().Invoke(width, height, sizeChanged); });
}

extern "C" void SetTexture(void* textureHandle, int width, int height) {
  Guarded([=] {
    vantrel::SetTextureOf(vantrel::TheFrameStore(), "SetTexture", textureHandle, width, height);
  });
}

extern "C" RenderEventFunc GetRenderEventFunc() { return vantrel::OnRenderEvent; }

extern "C" void VantrelStreamSetTexture(int stream, void* textureHandle, int width, int height) {
  Guarded([=] {
    vantrel::StreamRef s(stream, "VantrelStreamSetTexture");
    if (s) vantrel::SetTextureOf(s->store, "VantrelStreamSetTexture", textureHandle, width, height);
  });
}

extern "C" RenderEventFunc VantrelStreamRenderEventFunc(void) {
  return vantrel::OnStreamRenderEvent;
}
