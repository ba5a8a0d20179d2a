// The producer entries, into any store: bad input is refused with one ERROR
// line before anything changes (false); a good frame is delivered, and the
// result is the store's (pipeline/deliver.h). The exported entries of
// include/Vantrel.h call these with the default stream's store or a
// stream's. None throws on the caller's behalf: the exported ones catch.
#ifndef VANTREL_PIPELINE_ENTRIES_H_
#define VANTREL_PIPELINE_ENTRIES_H_

#include "pipeline/deliver.h"

namespace vantrel {

bool ProcessBufferInto(FrameStore& store, const FrameStamp& stamp, const void* data, int width,
                       int height, unsigned int length, int format, int transformation);
bool ProcessYUVPlanesInto(FrameStore& store, const FrameStamp& stamp, const unsigned char* y,
                          unsigned int yLength, int yRowStride, const unsigned char* u,
                          unsigned int uLength, const unsigned char* v, unsigned int vLength,
                          int uvRowStride, int uvPixelStride, int width, int height, int rotation,
                          int transformation, int colorSpace);
bool ProcessRGBAPlaneInto(FrameStore& store, const FrameStamp& stamp, const unsigned char* rgba,
                          unsigned int length, int rowStride, int width, int height, int rotation,
                          int transformation);
bool ProcessPackedYUV422Into(FrameStore& store, const FrameStamp& stamp, const unsigned char* data,
                             unsigned int length, int rowStride, int width, int height, int layout,
                             int rotation, int transformation, int colorSpace);

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_ENTRIES_H_
