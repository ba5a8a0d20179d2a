// The frame store's interface: the producer side is DeliverFrame
// (pipeline/deliver.h); the render side names its texture and asks for the
// newest frame to be uploaded. The state itself lives in frame_store.cc.
#ifndef VANTREL_PIPELINE_FRAME_STORE_H_
#define VANTREL_PIPELINE_FRAME_STORE_H_

#include <cstdint>

namespace vantrel {

// One upload of the newest frame into the host's texture.
struct TextureUpload {
  unsigned texture;  // GL texture name
  int width, height;
  const uint8_t* pixels;  // width*height*4 bytes of RGBA, rows packed
};
// Makes the GL calls of one upload; runs on the host's render thread.
typedef void (*TextureUploader)(const TextureUpload& upload);

// Stores the host's texture (its handle's value is the GL name; null = none).
void SetTextureTarget(void* handle, int width, int height);

// Hands the newest frame to `upload` when a texture is set, a frame is
// stored and the two sizes match; logs the mismatch otherwise.
void UploadNewestFrame(TextureUploader upload);

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_FRAME_STORE_H_
