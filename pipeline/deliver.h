// The producer side of one frame, shared by every entry that stores frames.
#ifndef VANTREL_PIPELINE_DELIVER_H_
#define VANTREL_PIPELINE_DELIVER_H_

#include <cstddef>
#include <cstdint>

#include "convert/scratch.h"

namespace vantrel {

// Writes width*height*4 bytes of RGBA into dst. `scratch` holds
// kFrameScratchBytes, 64-byte aligned, for this call alone. Both are null
// for a zero-size frame on a store that was never sized.
typedef void (*FrameWriter)(const void* context, uint8_t* dst, uint8_t* scratch);

// What the producer says of its frame, kept with it untouched.
struct FrameStamp {
  int64_t timestampNs = 0;
  uint64_t tag = 0;
};

class FrameStore;

// Sizes `store` for a width x height frame (`bytes` = width*height*4,
// already checked to fit 32 bits), lets `write` fill the buffer that becomes
// the newest frame, publishes it and calls the store's callback on this
// thread. When the buffers cannot be allocated the store logs one ERROR line,
// nothing is published and no callback is made. Called from inside that
// callback on the same thread, it refuses the frame with one ERROR line.
// Either way false; true once the frame is published and reported. It never
// waits for an upload or a lent frame.
bool DeliverFrame(FrameStore& store, const FrameStamp& stamp, int width, int height,
                  uint32_t bytes, FrameWriter write, const void* context);

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_DELIVER_H_
