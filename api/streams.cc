// The exported stream entries and the Vulkan host's: each finds its stream,
// pinned for the call, and hands the work to that stream's store.
#include "Vantrel_vulkan.h"
#include "api/guard.h"
#include "pipeline/entries.h"
#include "pipeline/stream.h"
#include "render/vulkan_upload.h"

using vantrel::Guarded;
using vantrel::StreamRef;

namespace {

// 1 stored, -1 refused (logged by the entry, or by the lookup).
int Stored(bool stored) { return stored ? 1 : -1; }

}  // namespace

// A throw while opening gives -1, the same value the other stream entries use for failure.
extern "C" int VantrelStreamOpen(void) {
  return Guarded(-1, [] { return vantrel::OpenStream(); });
}

extern "C" void VantrelStreamClose(int stream) {
  Guarded([=] { vantrel::CloseStream(stream); });
}

// Returns 1 or -1, never 0. Timestamp and tag travel to the store as one braced pair, in that
// order; the parameter list puts length before the sizes, but ProcessBufferInto takes it after
// them.
extern "C" int VantrelStreamProcessBuffer(int stream, const void* data, unsigned int length,
                                          int width, int height, int format, int transformation,
                                          long long timestampNs, unsigned long long tag) {
  return Guarded(-1, [&] {
    // Declared inside the guarded lambda so that the pin spans all of the work and is dropped on a
    // normal return and on a throw alike. The name tells the lookup which entry was called.
    StreamRef s(stream, "VantrelStreamProcessBuffer");
    return s ? Stored(vantrel::ProcessBufferInto(s->store, {timestampNs, tag}, data, width, height,
                                                 length, format, transformation))
             : -1;
  });
}

extern "C" int VantrelStreamProcessYUVPlanes(
    int stream, const unsigned char* y, unsigned int yLength, int yRowStride,
    const unsigned char* u, unsigned int uLength, const unsigned char* v, unsigned int vLength,
    int uvRowStride, int uvPixelStride, int width, int height, int rotation, int transformation,
    int colorSpace, long long timestampNs, unsigned long long tag) {
  return Guarded(-1, [&] {
    StreamRef s(stream, "VantrelStreamProcessYUVPlanes");
    // The test of s comes before any use of s->store: a failed lookup has no stream to reach, and
    // the conditional then skips the pipeline altogether.
    return s ? Stored(vantrel::ProcessYUVPlanesInto(
                   s->store, {timestampNs, tag}, y, yLength, yRowStride, u, uLength, v, vLength,
                   uvRowStride, uvPixelStride, width, height, rotation, transformation, colorSpace))
             : -1;
  });
}

extern "C" int VantrelStreamProcessRGBAPlane(int stream, const unsigned char* rgba,
                                             unsigned int length, int rowStride, int width,
                                             int height, int rotation, int transformation,
                                             long long timestampNs, unsigned long long tag) {
  return Guarded(-1, [&] {
    StreamRef s(stream, "VantrelStreamProcessRGBAPlane");
    return s ? Stored(vantrel::ProcessRGBAPlaneInto(s->store, {timestampNs, tag}, rgba, length,
                                                    rowStride, width, height, rotation,
                                                    transformation))
             : -1;
  });
}

// Both layouts keep two pixels in four bytes, YUYV with luma first and UYVY with chroma first, so
// a row of 640 pixels fills 1280 bytes before any padding counted in rowStride.
extern "C" int VantrelStreamProcessPackedYUV422(int stream, const unsigned char* data,
                                                unsigned int length, int rowStride, int width,
                                                int height, int layout, int rotation,
                                                int transformation, int colorSpace,
                                                long long timestampNs, unsigned long long tag) {
  return Guarded(-1, [&] {
    StreamRef s(stream, "VantrelStreamProcessPackedYUV422");
    return s ? Stored(vantrel::ProcessPackedYUV422Into(s->store, {timestampNs, tag}, data, length,
                                                       rowStride, width, height, layout, rotation,
                                                       transformation, colorSpace))
             : -1;
  });
}

// The callback goes into this stream's own slot, so it is separate from the one
// RegisterTextureUpdateCallback fills. The 1 says only that the stream was found and Register
// returned.
extern "C" int VantrelStreamRegisterCallback(int stream, int callbackId,
                                             TextureUpdateCallback callback) {
  return Guarded(-1, [&] {
    StreamRef s(stream, "VantrelStreamRegisterCallback");
    if (!s) return -1;
    s->callback.Register(callbackId, callback);
    return 1;
  });
}

// The id is ignored: the function pointer alone says what to remove, so pass the same pointer that
// was registered.
extern "C" int VantrelStreamUnregisterCallback(int stream, int /*callbackId*/,
                                               TextureUpdateCallback callback) {
  return Guarded(-1, [&] {
    StreamRef s(stream, "VantrelStreamUnregisterCallback");
    if (!s) return -1;
    s->callback.Unregister(callback);
    return 1;
  });
}

// Three outcomes: 1 with info from the store, 0 when the stream exists but has no frame to
// describe, -1 when the lookup fails or something throws. Test for 1, as -1 is also true in C.
extern "C" int VantrelStreamNewestFrameInfo(int stream, VantrelFrameInfo* info) {
  return Guarded(-1, [&] {
    StreamRef s(stream, "VantrelStreamNewestFrameInfo");
    return s ? (s->store.NewestInfo(info) ? 1 : 0) : -1;
  });
}

// Can differ from the newest frame's info: a stored frame reaches the texture only when an upload
// runs, and more frames may arrive before that.
extern "C" int VantrelStreamTextureFrameInfo(int stream, VantrelFrameInfo* info) {
  return Guarded(-1, [&] {
    StreamRef s(stream, "VantrelStreamTextureFrameInfo");
    return s ? (s->store.TextureInfo(info) ? 1 : 0) : -1;
  });
}

// The pin ends when this returns, but the loan goes on. After a 1, call
// VantrelStreamReleaseNewestFrame with the same stream; after 0 or -1 there is no loan to end.
extern "C" int VantrelStreamAcquireNewestFrame(int stream, const unsigned char** pixels,
                                               VantrelFrameInfo* info) {
  return Guarded(-1, [&] {
    StreamRef s(stream, "VantrelStreamAcquireNewestFrame");
    return s ? (s->store.Lend(pixels, info) ? 1 : 0) : -1;
  });
}

// Returns nothing, so a stream that is no longer found is visible only through the lookup's log
// line.
extern "C" void VantrelStreamReleaseNewestFrame(int stream) {
  Guarded([&] {
    StreamRef s(stream, "VantrelStreamReleaseNewestFrame");
    if (s) s->store.EndLoan();
  });
}

// ---- Vulkan hosts ------------------------------------------------------------

extern "C" int VantrelVulkanAttach(const VantrelVulkanDevice* device) {
  // Attaching concerns the host as a whole, not one stream, and a throw gives 0 here rather than
  // the -1 of the stream entries.
  return Guarded(0, [&] { return vantrel::AttachVulkanHost(device); });
}

extern "C" void VantrelVulkanDetach(void) {
  Guarded([] { vantrel::DetachVulkanHost(); });
}

// This only records: the copy runs when the host submits the command buffer, so its source bytes
// must stay unchanged until the GPU has finished. The two frame numbers tell the store which frame
// is being recorded and how far the host has got.
extern "C" int VantrelVulkanRecordStreamUpload(
    int stream, VkCommandBuffer commandBuffer, VkImage image, VkFormat format, int width,
    int height, VkImageLayout oldLayout, VkImageLayout newLayout, unsigned long long frameNumber,
    unsigned long long completedFrameNumber, VantrelFrameInfo* recorded) {
  return Guarded(-1, [&] {
    StreamRef s(stream, "VantrelVulkanRecordStreamUpload");
    // The store receives the recording function as an argument, just as the GL render events hand
    // it UploadToTexture, so the graphics code is chosen here. Its result is returned unchanged.
    return s ? s->store.RecordVulkanUpload(commandBuffer, image, format, width, height, oldLayout,
                                           newLayout, frameNumber, completedFrameNumber,
                                           vantrel::RecordStagingCopy, recorded)
             : -1;
  });
}

// Stream 0's form of the call above, which already guards against throws. The null means that the
// caller does not learn which frame was recorded, and a failed lookup is logged under the stream
// entry's name.
extern "C" int VantrelVulkanRecordUpload(VkCommandBuffer commandBuffer, VkImage image,
                                         VkFormat format, int width, int height,
                                         VkImageLayout oldLayout, VkImageLayout newLayout,
                                         unsigned long long frameNumber,
                                         unsigned long long completedFrameNumber) {
  return VantrelVulkanRecordStreamUpload(0, commandBuffer, image, format, width, height, oldLayout,
                                         newLayout, frameNumber, completedFrameNumber, nullptr);
}
