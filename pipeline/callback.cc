#include "pipeline/callback.h"


namespace vantrel {

// Caller holds mutex_.
bool CallbackSlot::ThreadIsInCallback(std::thread::id self) const {
  for (const CallRecord* r = callsInFlight_; r != nullptr; r = r->next) {
    if (r->thread == self) return true;
  }
  return false;
}

// Caller holds mutex_.
bool CallbackSlot::OtherThreadRuns(TextureUpdateCallback callback, std::thread::id self) const {
  for (const CallRecord* r = callsInFlight_; r != nullptr; r = r->next) {
    if (r->callback == callback && r->thread != self) return true;
  }
  return false;
}

void CallbackSlot::Unlink(CallRecord* record) {
  for (CallRecord** p = &callsInFlight_; *p != nullptr; p = &(*p)->next) {
    if (*p == record) {
      *p = record->next;
      return;
    }
  }
}

void CallbackSlot::Register(int id, TextureUpdateCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = callback;
  id_ = id;
}

void CallbackSlot::Unregister(TextureUpdateCallback callback) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (callback != callback_) return;
  callback_ = nullptr;
  id_ = -1;
  // The slot is already empty, so no new call can start either way.
  const std::thread::id self = std::this_thread::get_id();
  if (ThreadIsInCallback(self)) return;
  callFinished_.wait(lock, [&] { return !OtherThreadRuns(callback, self); });
}

void CallbackSlot::Invoke(int width, int height, int sizeChanged) {
  CallRecord record{nullptr, std::this_thread::get_id(), nullptr};
  int id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (callback_ == nullptr) return;
    record.callback = callback_;
    record.next = callsInFlight_;
    callsInFlight_ = &record;
    id = id_;
  }
  struct Leave {
    CallbackSlot* slot;
    CallRecord* record;
    ~Leave() {
      {
        std::lock_guard<std::mutex> lock(slot->mutex_);
        slot->Unlink(record);
      }
      slot->callFinished_.notify_all();
    }
  } leave{this, &record};
  record.callback(id, width, height, sizeChanged);
}

bool CallbackSlot::CallingThread() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ThreadIsInCallback(std::this_thread::get_id());
}

}  // namespace vantrel
