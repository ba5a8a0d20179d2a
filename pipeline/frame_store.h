// The frame store's interface: the producer side is DeliverFrame
// (pipeline/deliver.h); the render side names its texture and asks for the
// newest frame to be uploaded; hosts that upload themselves borrow it through
// AcquireNewestFrame (include/Vantrel.h). The state lives in frame_store.cc.
#ifndef VANTREL_PIPELINE_FRAME_STORE_H_
#define VANTREL_PIPELINE_FRAME_STORE_H_

#include <cstdint>

namespace vantrel {

// One upload of a stored frame into the host's texture.
struct TextureUpload {
  unsigned texture;  // GL texture name
  int width, height;
  const uint8_t* pixels;  // width*height*4 bytes of RGBA, rows packed
};
// Makes the GL calls of one upload; runs on the host's render thread with no
// lock of the store held.
typedef void (*TextureUploader)(const TextureUpload& upload);

// Stores the host's texture (its handle's value is the GL name; null = none)
// and makes the next render event upload again.
void SetTextureTarget(void* handle, int width, int height);

// Hands a stored frame to `upload` when a texture is set, a frame is stored,
// the sizes match and the texture does not hold that frame already; logs the
// mismatch when the sizes differ.
void UploadNewestFrame(TextureUploader upload);

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_FRAME_STORE_H_
