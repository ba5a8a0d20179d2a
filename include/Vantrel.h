// libVantrel: camera/video frames in seven pixel formats converted to RGBA,
// mirrored on request, double-buffered and uploaded into the host's GLES
// texture on the host's render event.
//
// Converters, the transform and the pipeline functions keep C++ linkage (their
// exported names carry the parameter types); the host-facing functions are
// extern "C". Everything not declared here is hidden.
#ifndef VANTREL_H_
#define VANTREL_H_

#if defined(_WIN32)
#define VANTREL_EXPORT __declspec(dllexport)
#else
#define VANTREL_EXPORT __attribute__((visibility("default")))
#endif

// Input layout of a frame. Carried as a bare 32-bit number from Java, so the
// underlying type is fixed: any int value may arrive and must be representable.
enum PixelFormats : int {
  PIXEL_FORMAT_RAW = 0,     // 8-bit grey, width*height bytes
  PIXEL_FORMAT_YUV = 1,     // planar Y, U, V 4:2:0 (I420)
  PIXEL_FORMAT_NV12 = 2,    // Y plane, interleaved U,V
  PIXEL_FORMAT_NV21 = 3,    // Y plane, interleaved V,U
  PIXEL_FORMAT_RGB = 4,     // R,G,B bytes
  PIXEL_FORMAT_RGB565 = 5,  // little-endian 16-bit words, R in bits 15-11
  PIXEL_FORMAT_RGBX = 6,    // four bytes per pixel, already in output order
};

// Orientation flag set; bits other than these two are accepted and ignored.
enum Transformation : int {
  FLIP_HORIZONTAL = 8,
  FLIP_VERTICAL = 16,
};

// (callbackId, width, height, sizeChanged)
typedef void (*TextureUpdateCallback)(int callbackId, int width, int height, int sizeChanged);
// Render event: the argument is an event identifier chosen by the host.
typedef void (*RenderEventFunc)(int eventId);

// Static, never freed; "Unknown PixelFormat" for values outside 0..6.
VANTREL_EXPORT const char* PixelFormatToString(PixelFormats format);

// Packed converters: width*height pixels as one run; nothing written when the
// 32-bit product is below 1. rgba receives width*height*4 bytes.
VANTREL_EXPORT void RAWToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height);
VANTREL_EXPORT void RGBToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height);
VANTREL_EXPORT void RGB565ToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height);

// BT.601 limited-range YUV 4:2:0 converters.
VANTREL_EXPORT void YUV420ToRGBA(const unsigned char* yuv, unsigned char* rgba, int width, int height);
VANTREL_EXPORT void NV12ToRGBA(const unsigned char* nv12, unsigned char* rgba, int width, int height);
VANTREL_EXPORT void NV21ToRGBA(const unsigned char* nv21, unsigned char* rgba, int width, int height);

// Mirrors an RGBA frame in place.
VANTREL_EXPORT void ApplyTransformation(unsigned char* rgba, int width, int height,
                                        Transformation transformation);

// Sizes both frame buffers; true when they were reallocated. The caller holds
// the frame lock (ProcessBuffer does); calling it while frames or uploads run
// on other threads is not supported.
VANTREL_EXPORT bool AllocateBuffersIfNeeded(unsigned int size);

// Converts one frame, mirrors it, publishes it as the newest frame and calls
// the registered callback, all under the frame lock.
VANTREL_EXPORT void ProcessBuffer(void* data, int width, int height, unsigned int length,
                                  PixelFormats format, Transformation transformation);

extern "C" {
VANTREL_EXPORT void RegisterTextureUpdateCallback(int callbackId, TextureUpdateCallback callback);
// Empties the slot when callback is the registered one. Called from outside a
// callback, it returns only once no call of that callback is running.
VANTREL_EXPORT void UnregisterTextureUpdateCallback(int callbackId, TextureUpdateCallback callback);
VANTREL_EXPORT void NotifyTextureUpdate(int width, int height, int sizeChanged);

// textureHandle is pointer-sized; its value is the GL texture name (0 = none).
VANTREL_EXPORT void SetTexture(void* textureHandle, int width, int height);
VANTREL_EXPORT RenderEventFunc GetRenderEventFunc();
}

#endif  // VANTREL_H_
