// The frame store's slot table: every slot's frame memory, its role marks
// and its frame's facts, and which slots are the front, the pinned one and
// the loan's. The store holds its hand-over lock around every use.
//
// Roles of a slot:
//   front    - the newest published frame; none before the first frame and
//              while the store is resized for a frame of another size;
//   pinned   - a slot readers pin: a render event's upload and/or the host's
//              loan. It may still be the front, or a frame a newer one has
//              replaced. It is neither written nor freed while pinned;
//   reserved - taken by a producer to be (re)allocated and written; only
//              that producer touches it until it publishes;
//   copying  - (Vulkan hosts) read by a copy recorded in a host frame that
//              the GPU may not have finished;
//   idle     - any other slot. Only a producer touches an idle slot.
#ifndef VANTREL_PIPELINE_SLOT_TABLE_H_
#define VANTREL_PIPELINE_SLOT_TABLE_H_

#include <cstdint>

#include "Vantrel.h"
#include "pipeline/deliver.h"
#include "pipeline/frame_memory.h"

namespace vantrel {

struct Slot {
  FrameMemory memory;
  uint32_t size = 0;
  int width = 0, height = 0;
  uint64_t sequence = 0;  // frame number; 0: sized by a resize, never written
  FrameStamp stamp;       // as its producer gave it
  uint64_t version = 0;   // new each time the slot becomes the front
  int pins = 0;           // an upload and/or the host's loan
  bool reserved = false;  // a producer's until it publishes
  bool copied = false;    // a copy was recorded from it, in host frame copiedIn
  uint64_t copiedIn = 0;

  uint8_t* pixels() const { return memory.pixels(); }
  bool vulkan() const { return memory.vulkan(); }
  bool allocated() const { return memory.allocated(); }
  // Null info is skipped.
  void InfoTo(VantrelFrameInfo* info) const;
  // The frame's size and facts, into another slot.
  void FactsTo(Slot* to) const;
};

struct SlotTable {
  // Four staging buffers, a heap loan, a pinned frame being replaced, and
  // heap buffers from before an Attach on their way out.
  static constexpr int kSlots = 8;
  static constexpr int kNone = -1;

  Slot slots[kSlots];
  int front = kNone;
  int pinned = kNone;  // uploads and loans read it while there is one
  int loan = kNone;    // the slot the host's loan pins
  uint64_t completed = 0;  // the highest host frame reported finished

  bool Busy(int i) const {
    return slots[i].copied && (completed == 0 || completed < slots[i].copiedIn);
  }
  bool Idle(int i) const {
    return i != front && slots[i].pins == 0 && !slots[i].reserved && !Busy(i);
  }
  // A slot that holds no memory and no role; kNone when every one is in use.
  int Unused() const {
    for (int i = 0; i < kSlots; ++i) {
      if (Idle(i) && !slots[i].allocated()) return i;
    }
    return kNone;
  }
  // The newest frame, when there is one (not a resize's unwritten buffer).
  const Slot* NewestFrame() const {
    return front != kNone && slots[front].sequence != 0 ? &slots[front] : nullptr;
  }
};

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_SLOT_TABLE_H_
