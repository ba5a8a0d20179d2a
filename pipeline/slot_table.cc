/*
 * Copies a frame's facts out of its slot, for a caller or for another slot.
 */
#include "pipeline/slot_table.h"

namespace vantrel {

void Slot::InfoTo(VantrelFrameInfo* info) const {
  if (info == nullptr) return;
  info->sequence = sequence;
  info->timestampNs = stamp.timestampNs;
  info->tag = stamp.tag;
  info->width = width;
  info->height = height;
}

// Leaves the target's memory, pins, reserved and copy marks alone, since those describe the slot
// itself.
void Slot::FactsTo(Slot* to) const {
  to->size = size;
  to->width = width;
  to->height = height;
  to->sequence = sequence;
  to->stamp = stamp;
  to->version = version;
}

}  // namespace vantrel
