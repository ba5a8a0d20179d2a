// libVantrel: camera/video frames in seven pixel formats converted to RGBA,
// mirrored on request, kept as the newest frame and uploaded into the host's
// GLES texture on the host's render event, or lent to a host that uploads it
// itself.
//
// Converters, the transform and the pipeline functions keep C++ linkage (their
// exported names carry the parameter types) and are declared for C++ only;
// the host-facing functions and the stream entries are extern "C" and serve
// C, C++ and hosts that dlsym them. Vulkan hosts add Vantrel_vulkan.h.
// Everything not declared there or here is hidden.
#ifndef VANTREL_H_
#define VANTREL_H_

#if defined(_WIN32)
#define VANTREL_EXPORT __declspec(dllexport)
#else
#define VANTREL_EXPORT __attribute__((visibility("default")))
#endif

// An enumeration whose values are ints, as Java carries them; C++ fixes the
// underlying type.
#ifdef __cplusplus
#define VANTREL_INT_ENUM(name) enum name : int
#else
#define VANTREL_INT_ENUM(name) enum name
#endif

// Input layout of a frame. Carried as a bare 32-bit number from Java, so the
// underlying type is fixed: any int value may arrive and must be representable.
VANTREL_INT_ENUM(PixelFormats) {
  PIXEL_FORMAT_RAW = 0,     // 8-bit grey, width*height bytes
  PIXEL_FORMAT_YUV = 1,     // planar Y, U, V 4:2:0 (I420)
  PIXEL_FORMAT_NV12 = 2,    // Y plane, interleaved U,V
  PIXEL_FORMAT_NV21 = 3,    // Y plane, interleaved V,U
  PIXEL_FORMAT_RGB = 4,     // R,G,B bytes
  PIXEL_FORMAT_RGB565 = 5,  // little-endian 16-bit words, R in bits 15-11
  PIXEL_FORMAT_RGBX = 6,    // four bytes per pixel, already in output order
};

// Orientation flag set; bits other than these two are accepted and ignored.
VANTREL_INT_ENUM(Transformation) {
  FLIP_HORIZONTAL = 8,
  FLIP_VERTICAL = 16,
};

// (callbackId, width, height, sizeChanged)
typedef void (*TextureUpdateCallback)(int callbackId, int width, int height, int sizeChanged);
// Render event: the argument is an event identifier chosen by the host.
typedef void (*RenderEventFunc)(int eventId);

#ifdef __cplusplus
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

// Sizes the frame store for frames of `size` bytes; true when it reallocated.
// A new size drops the stored frame and leaves two unwritten buffers of that
// size, one of them in the newest frame's place. Waits for a frame in
// progress; refused (false, one ERROR line) from inside the callback of a
// frame on the same thread. On allocation failure: false, one ERROR line, the
// store left empty.
VANTREL_EXPORT bool AllocateBuffersIfNeeded(unsigned int size);

// Converts one frame, mirrors it, publishes it as the newest frame and calls
// the registered callback on this thread before returning. Calls from several
// threads are serialised among themselves; they never wait for an upload or a
// lent frame.
VANTREL_EXPORT void ProcessBuffer(void* data, int width, int height, unsigned int length,
                                  PixelFormats format, Transformation transformation);
#endif  // __cplusplus

// Colour spaces of YUV input.
enum VantrelColorSpace {
  VANTREL_BT601_LIMITED = 0,  // the packed converters' formula
  VANTREL_BT601_FULL = 1,     // JFIF: what camera YUV_420_888 frames usually are
  VANTREL_BT709_LIMITED = 2,
  VANTREL_BT709_FULL = 3,     // C = 256Y: R = (C + 403E + 128) >> 8,
                              // G = (C - 48D - 120E + 128) >> 8, B = (C + 475D + 128) >> 8
};

// Byte order of packed 4:2:2 input (two pixels in four bytes, as USB cameras
// deliver it).
enum VantrelPacked422Layout {
  VANTREL_YUYV = 0,  // Y0 U Y1 V
  VANTREL_UYVY = 1,  // U Y0 V Y1
};

#ifdef __cplusplus
extern "C" {
#endif
// Camera planes as Android hands them over (Image.Plane buffers), converted,
// turned clockwise by `rotation` (0, 90, 180, 270), then mirrored by the
// flags of `transformation`, stored and reported like a ProcessBuffer frame.
// A quarter turn stores (and reports) a height x width frame.
//   YUV pixel (i, j): Y = y[i*yRowStride + j],
//                     U, V = u, v[(i/2)*uvRowStride + (j/2)*uvPixelStride]
//   RGBA pixel (i, j): the 4 bytes at rgba + i*rowStride + 4*j, copied
// Each length is the bytes readable from its pointer. Bad arguments are
// refused with one ERROR line before anything changes.
VANTREL_EXPORT void ProcessYUVPlanes(const unsigned char* y, unsigned int yLength, int yRowStride,
                                     const unsigned char* u, unsigned int uLength,
                                     const unsigned char* v, unsigned int vLength,
                                     int uvRowStride, int uvPixelStride, int width, int height,
                                     int rotation, int transformation, int colorSpace);
VANTREL_EXPORT void ProcessRGBAPlane(const unsigned char* rgba, unsigned int length,
                                     int rowStride, int width, int height, int rotation,
                                     int transformation);
// Packed 4:2:2 rows (`layout`: VANTREL_YUYV or VANTREL_UYVY), converted in
// `colorSpace` and oriented like ProcessYUVPlanes. Pixel (i, j) comes from the
// pair p = data + i*rowStride + 4*(j/2):
//   YUYV: Y = p[2*(j%2)],     U = p[1], V = p[3]
//   UYVY: Y = p[1 + 2*(j%2)], U = p[0], V = p[2]
// The width must be even; `length` must reach (height-1)*rowStride + 2*width
// (the last row needs no padding). Bad arguments are refused with one ERROR
// line before anything changes.
VANTREL_EXPORT void ProcessPackedYUV422(const unsigned char* data, unsigned int length,
                                        int rowStride, int width, int height, int layout,
                                        int rotation, int transformation, int colorSpace);

VANTREL_EXPORT void RegisterTextureUpdateCallback(int callbackId, TextureUpdateCallback callback);
// Empties the slot when callback is the registered one. Called from outside a
// callback, it returns only once no call of that callback is running.
VANTREL_EXPORT void UnregisterTextureUpdateCallback(int callbackId, TextureUpdateCallback callback);
VANTREL_EXPORT void NotifyTextureUpdate(int width, int height, int sizeChanged);

// textureHandle is pointer-sized; its value is the GL texture name (0 = none).
// Every call, even with unchanged values, makes the next render event upload.
VANTREL_EXPORT void SetTexture(void* textureHandle, int width, int height);
// The render event uploads the newest frame when the texture does not hold it
// yet, with the unpack state it needs, and restores the host's GL state.
VANTREL_EXPORT RenderEventFunc GetRenderEventFunc();

// Lends the newest frame: sets pixels (width*height*4 bytes of RGBA, rows packed), width, height and
// sequence (1 for the first frame stored, one more for each frame after it) and returns 1;
// returns 0 and leaves the outputs untouched when no frame has been stored yet.
// The pixels stay valid and unchanged until ReleaseNewestFrame, however many frames arrive meanwhile.
//
// One frame is lent at a time. A second call before ReleaseNewestFrame, from
// any thread, returns 0 and leaves its outputs untouched. Also 0 while the
// store holds no frame: after AllocateBuffersIfNeeded resized it or an
// allocation failure emptied it, and while the first frame of a new size is
// being converted.
// When a render event is copying a frame that a newer one has just replaced,
// that frame is the one lent. Null outputs are skipped.
//
// Producers never wait for the holder, and a resize leaves the lent frame
// alone. While a frame is lent the render event uploads only that frame (once,
// when the texture does not hold it yet) and uploads the newest again after the
// release. Neither function waits for a frame in progress or for an upload.
// With a Vulkan host attached the frame lives in the host's staging memory,
// so the pixels lent are a copy this call makes: they outlive
// VantrelVulkanDetach and the host's device.
VANTREL_EXPORT int AcquireNewestFrame(const unsigned char** pixels, int* width, int* height,
                                      unsigned long long* sequence);
// Ends the current loan, whoever holds it; does nothing when no frame is lent.
// The loan is not tied to a caller, so exactly one ReleaseNewestFrame must
// follow each 1 returned by AcquireNewestFrame, made by the holder: a Release
// without its own loan ends the one another thread may still be reading, and
// a resize may then free that frame under it.
VANTREL_EXPORT void ReleaseNewestFrame(void);

// ---- Streams ----------------------------------------------------------------
// Each source (a camera, a video, one eye of a headset) is a stream with its
// own frames, callback, texture, loan and Vulkan copies; streams never wait
// for each other. Every entry above is stream 0, which is always open.
// Vulkan Attach and Detach serve every stream at once.
//
// Calls on a stream that is not open (never opened, closed, or a negative
// id) are refused with one ERROR line: -1 where the result is an int.
// Hosts that dlopen the library find every entry of this block by its name;
// stream 0's VantrelStream* entries stand in for the C++-linkage ones.

typedef struct VantrelFrameInfo {
  unsigned long long sequence;  // 1 for the stream's first stored frame, one more for each after it
  long long timestampNs;        // as the producer passed it (0 from the entries without one)
  unsigned long long tag;       // as the producer passed it, untouched (0 likewise)
  int width, height;            // the stored frame's size, after any quarter turn
} VantrelFrameInfo;

// A new stream's id (1 or more; ids are never given twice in a process), or
// -1 with one ERROR line: 64 streams open already, no memory, or (attached)
// no staging memory.
VANTREL_EXPORT int VantrelStreamOpen(void);
// Waits for the calls on this stream that are in progress, frees all its
// memory (a frame still lent from it included) and refuses every later call
// with its id. Refused with one ERROR line for stream 0, an id not open, and
// from inside this stream's own callback. With a Vulkan host attached, close
// a stream only once the GPU has finished the copies recorded from it, as
// before VantrelVulkanDetach.
VANTREL_EXPORT void VantrelStreamClose(int stream);

// The producer entries of the same shape, into `stream`, with the frame's
// capture time and the producer's tag kept with it. 1: stored (and reported
// to the stream's callback); -1: refused with one ERROR line naming the
// reason, nothing changed. Calls on one stream are serialised among
// themselves; none waits for another stream, an upload or a loan.
VANTREL_EXPORT int VantrelStreamProcessBuffer(int stream, const void* data, unsigned int length,
                                              int width, int height, int format,
                                              int transformation, long long timestampNs,
                                              unsigned long long tag);
VANTREL_EXPORT int VantrelStreamProcessYUVPlanes(int stream, const unsigned char* y,
                                                 unsigned int yLength, int yRowStride,
                                                 const unsigned char* u, unsigned int uLength,
                                                 const unsigned char* v, unsigned int vLength,
                                                 int uvRowStride, int uvPixelStride, int width,
                                                 int height, int rotation, int transformation,
                                                 int colorSpace, long long timestampNs,
                                                 unsigned long long tag);
VANTREL_EXPORT int VantrelStreamProcessRGBAPlane(int stream, const unsigned char* rgba,
                                                 unsigned int length, int rowStride, int width,
                                                 int height, int rotation, int transformation,
                                                 long long timestampNs, unsigned long long tag);
VANTREL_EXPORT int VantrelStreamProcessPackedYUV422(int stream, const unsigned char* data,
                                                    unsigned int length, int rowStride, int width,
                                                    int height, int layout, int rotation,
                                                    int transformation, int colorSpace,
                                                    long long timestampNs,
                                                    unsigned long long tag);

// The stream's own callback slot, as RegisterTextureUpdateCallback and
// UnregisterTextureUpdateCallback (Unregister returns once no call of that
// callback runs). 1, or -1 for a stream not open. The callback may call
// VantrelStreamNewestFrameInfo for its frame's info.
VANTREL_EXPORT int VantrelStreamRegisterCallback(int stream, int callbackId,
                                                 TextureUpdateCallback callback);
VANTREL_EXPORT int VantrelStreamUnregisterCallback(int stream, int callbackId,
                                                   TextureUpdateCallback callback);
// SetTexture and the render event for one stream, under the same GL-state
// rules. The event's id is the stream; an id that is no open stream uploads
// nothing and logs one ERROR line.
VANTREL_EXPORT void VantrelStreamSetTexture(int stream, void* textureHandle, int width,
                                            int height);
VANTREL_EXPORT RenderEventFunc VantrelStreamRenderEventFunc(void);

// The newest stored frame's info, and that of the frame the stream's GL
// texture holds after the last event: exactly the frame uploaded, never a
// newer one that arrived meanwhile (none after a SetTexture until the next
// upload). 1, or 0 with *info untouched when there is no such frame.
VANTREL_EXPORT int VantrelStreamNewestFrameInfo(int stream, VantrelFrameInfo* info);
VANTREL_EXPORT int VantrelStreamTextureFrameInfo(int stream, VantrelFrameInfo* info);
// AcquireNewestFrame and ReleaseNewestFrame for one stream: 1 with the pixels
// (width*height*4 bytes of RGBA, rows packed) and the info, or 0 with the
// outputs untouched. Null outputs are skipped.
VANTREL_EXPORT int VantrelStreamAcquireNewestFrame(int stream, const unsigned char** pixels,
                                                   VantrelFrameInfo* info);
VANTREL_EXPORT void VantrelStreamReleaseNewestFrame(int stream);

#ifdef __cplusplus
}
#endif

#endif  // VANTREL_H_
