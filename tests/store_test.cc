// The frame store on instances of its own, so a test can act from inside an
// upload at the exact moment it wants.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pipeline/callback.h"
#include "pipeline/frame_store.h"

namespace {

using vantrel::FrameStore;
using vantrel::TextureUpload;

void Fill(const void* context, uint8_t* dst, uint8_t* /*scratch*/) {
  const auto* frame = static_cast<const std::vector<uint8_t>*>(context);
  std::memcpy(dst, frame->data(), frame->size());
}

void Deliver(FrameStore& store, int w, int h, uint8_t value) {
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4, value);
  store.Deliver({}, w, h, static_cast<uint32_t>(frame.size()), Fill, &frame);
}

struct Loan {
  int got = -1;
  const unsigned char* pixels = nullptr;
  VantrelFrameInfo info{};
};

// What the host sees when it borrows from inside an upload, after a resize.
FrameStore* uploading = nullptr;
bool resized = false;
Loan duringUpload;

bool ResizeAndBorrow(const TextureUpload&) {
  resized = uploading->Allocate(8 * 8 * 4);
  Loan& l = duringUpload;
  l.got = uploading->Lend(&l.pixels, &l.info) ? 1 : 0;
  if (l.got == 1) uploading->EndLoan();
  return true;
}

// A resize leaves the store without a front frame: nothing may be lent then,
// not even the old-size frame an upload still reads.
TEST(FrameStoreLoan, NothingIsLentAfterAResizeWhileAnUploadReads) {
  vantrel::CallbackSlot callbacks;
  FrameStore store(callbacks);
  Deliver(store, 4, 4, 0x11);
  store.SetTarget(reinterpret_cast<void*>(uintptr_t{3}), 4, 4);
  uploading = &store;
  store.UploadNewest(ResizeAndBorrow);
  EXPECT_TRUE(resized);
  EXPECT_EQ(duringUpload.got, 0) << "lent a " << duringUpload.info.width << "x"
                                 << duringUpload.info.height << " frame, sequence "
                                 << duringUpload.info.sequence;
  Loan after;
  EXPECT_FALSE(store.Lend(&after.pixels, &after.info));

  // The next frame of the new size is lent as usual.
  Deliver(store, 8, 8, 0x22);
  ASSERT_TRUE(store.Lend(&after.pixels, &after.info));
  EXPECT_EQ(after.info.width, 8);
  EXPECT_EQ(after.info.sequence, 2u);
  EXPECT_EQ(after.pixels[0], 0x22);
  store.EndLoan();
}

}  // namespace
