// The exported producer entries of stream 0, and its store's sizing and
// loan.
#include "Vantrel.h"
#include "api/guard.h"
#include "pipeline/entries.h"
#include "pipeline/stream.h"

using vantrel::Guarded;
using vantrel::TheFrameStore;

// Stream 0 reports nothing back: the result of ProcessBufferInto is dropped, whereas
// VantrelStreamProcessBuffer turns it into 1 or -1. The empty braces stand where that entry passes
// its timestamp and tag.
void ProcessBuffer(void* data, int width, int height, unsigned int length, PixelFormats format,
                   Transformation transformation) {
  Guarded([&] {
    vantrel::ProcessBufferInto(TheFrameStore(), {}, data, width, height, length, format,
                               transformation);
  });
}

// On allocation failure this reports false and leaves the store empty.
bool AllocateBuffersIfNeeded(unsigned int size) {
  // The false is both the answer to a throw and what fixes the return type to bool.
  return Guarded(false, [&] { return TheFrameStore().Allocate(size); });
}

// The u and v planes carry separate lengths but share one row stride and one pixel stride, so both
// must be laid out alike.
extern "C" void ProcessYUVPlanes(const unsigned char* y, unsigned int yLength, int yRowStride,
                                 const unsigned char* u, unsigned int uLength,
                                 const unsigned char* v, unsigned int vLength, int uvRowStride,
                                 int uvPixelStride, int width, int height, int rotation,
                                 int transformation, int colorSpace) {
  Guarded([&] {
    vantrel::ProcessYUVPlanesInto(TheFrameStore(), {}, y, yLength, yRowStride, u, uLength, v,
                                  vLength, uvRowStride, uvPixelStride, width, height, rotation,
                                  transformation, colorSpace);
  });
}

extern "C" void ProcessRGBAPlane(const unsigned char* rgba, unsigned int length, int rowStride,
                                 int width, int height, int rotation, int transformation) {
  Guarded([&] {
    vantrel::ProcessRGBAPlaneInto(TheFrameStore(), {}, rgba, length, rowStride, width, height,
                                  rotation, transformation);
  });
}

extern "C" void ProcessPackedYUV422(const unsigned char* data, unsigned int length,
                                    int rowStride, int width, int height, int layout,
                                    int rotation, int transformation, int colorSpace) {
  Guarded([&] {
    vantrel::ProcessPackedYUV422Into(TheFrameStore(), {}, data, length, rowStride, width, height,
                                     layout, rotation, transformation, colorSpace);
  });
}

// Returns 1 with the pixels lent out, or 0 when Lend declines or something throws; on 0, width,
// height and sequence keep what the caller had in them. A successful call is paired with
// ReleaseNewestFrame.
extern "C" int AcquireNewestFrame(const unsigned char** pixels, int* width, int* height,
                                  unsigned long long* sequence) {
  return Guarded(0, [&] {
    VantrelFrameInfo info{};
    if (!TheFrameStore().Lend(pixels, &info)) return 0;
    // These three outputs are optional; pixels is handed to Lend as it came.
    if (width != nullptr) *width = info.width;
    if (height != nullptr) *height = info.height;
    if (sequence != nullptr) *sequence = info.sequence;
    return 1;
  });
}

// Ends the loan taken by AcquireNewestFrame; the pixel pointer is not to be used afterwards.
extern "C" void ReleaseNewestFrame(void) {
  Guarded([] { TheFrameStore().EndLoan(); });
}
