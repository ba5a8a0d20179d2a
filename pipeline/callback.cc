// The callback slot. Registration changes are made safe against calls in
// flight: every call is entered on a record under slotMutex, and
// unregistration waits until no other thread runs the removed callback.
#include "pipeline/callback.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Vantrel.h"

namespace vantrel {
namespace {

// One per call in progress, on the calling thread's stack: no allocation.
struct CallRecord {
  TextureUpdateCallback callback;
  std::thread::id thread;
  CallRecord* next;
};

std::mutex slotMutex;
std::condition_variable callFinished;
TextureUpdateCallback updateCallback = nullptr;
int callbackId = -1;
CallRecord* callsInFlight = nullptr;

// Caller holds slotMutex.
bool ThreadIsInCallback(std::thread::id self) {
  for (const CallRecord* r = callsInFlight; r != nullptr; r = r->next) {
    if (r->thread == self) return true;
  }
  return false;
}

// Caller holds slotMutex.
bool OtherThreadRuns(TextureUpdateCallback callback, std::thread::id self) {
  for (const CallRecord* r = callsInFlight; r != nullptr; r = r->next) {
    if (r->callback == callback && r->thread != self) return true;
  }
  return false;
}

void Unlink(CallRecord* record) {
  for (CallRecord** p = &callsInFlight; *p != nullptr; p = &(*p)->next) {
    if (*p == record) {
      *p = record->next;
      return;
    }
  }
}

}  // namespace

void InvokeTextureUpdateCallback(int width, int height, int sizeChanged) {
  CallRecord record{nullptr, std::this_thread::get_id(), nullptr};
  int id;
  {
    std::lock_guard<std::mutex> lock(slotMutex);
    if (updateCallback == nullptr) return;
    record.callback = updateCallback;
    record.next = callsInFlight;
    callsInFlight = &record;
    id = callbackId;
  }
  struct Leave {
    CallRecord* record;
    ~Leave() {
      {
        std::lock_guard<std::mutex> lock(slotMutex);
        Unlink(record);
      }
      callFinished.notify_all();
    }
  } leave{&record};
  record.callback(id, width, height, sizeChanged);
}

}  // namespace vantrel

using vantrel::slotMutex;

extern "C" void RegisterTextureUpdateCallback(int callbackId, TextureUpdateCallback callback) {
  try {
    std::lock_guard<std::mutex> lock(slotMutex);
    vantrel::updateCallback = callback;
    vantrel::callbackId = callbackId;
  } catch (...) {
  }
}

extern "C" void UnregisterTextureUpdateCallback(int /*callbackId*/,
                                                TextureUpdateCallback callback) {
  try {
    std::unique_lock<std::mutex> lock(slotMutex);
    if (callback != vantrel::updateCallback) return;
    vantrel::updateCallback = nullptr;
    vantrel::callbackId = -1;
    // From inside any callback, waiting could close a cycle with another
    // thread's callback doing the same; the slot is already empty, so no new
    // call can start either way.
    const std::thread::id self = std::this_thread::get_id();
    if (vantrel::ThreadIsInCallback(self)) return;
    vantrel::callFinished.wait(lock, [&] { return !vantrel::OtherThreadRuns(callback, self); });
  } catch (...) {
  }
}

// An exception thrown by the host's callback stops here.
extern "C" void NotifyTextureUpdate(int width, int height, int sizeChanged) {
  try {
    vantrel::InvokeTextureUpdateCallback(width, height, sizeChanged);
  } catch (...) {
  }
}
