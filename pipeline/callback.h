// The callback slot: the host's one frame-ready callback and its identifier.
// Each stream has one (pipeline/stream.h); tests may make their own.
#ifndef VANTREL_PIPELINE_CALLBACK_H_
#define VANTREL_PIPELINE_CALLBACK_H_

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Vantrel.h"

namespace vantrel {

// Registration changes are made safe against calls in flight: every call is
// entered on a record under mutex_, and unregistration waits until no other
// thread runs the removed callback.
class CallbackSlot {
 public:
  CallbackSlot() = default;
  CallbackSlot(const CallbackSlot&) = delete;
  CallbackSlot& operator=(const CallbackSlot&) = delete;

  void Register(int id, TextureUpdateCallback callback);
  // Empties the slot when `callback` is the registered one. From outside a
  // callback it returns only once no other thread runs that callback; from
  // inside any callback it does not wait, so two callbacks unregistering each
  // other cannot deadlock.
  void Unregister(TextureUpdateCallback callback);
  // Reads the slot once (pointer and identifier as one pair) and, if a
  // callback is registered, calls it on this thread. Holds no lock during
  // the call, so the callback may use the slot functions, and a host
  // thread's callback may take the frame store's lock while a producer,
  // holding it, waits only for the slot's short internal lock.
  void Invoke(int width, int height, int sizeChanged);
  // Whether this thread is inside a call of this slot's callback.
  bool CallingThread();

 private:
  // One per call in progress, on the calling thread's stack: no allocation.
  struct CallRecord {
    TextureUpdateCallback callback;
    std::thread::id thread;
    CallRecord* next;
  };
  bool ThreadIsInCallback(std::thread::id self) const;
  bool OtherThreadRuns(TextureUpdateCallback callback, std::thread::id self) const;
  void Unlink(CallRecord* record);

  std::mutex mutex_;
  std::condition_variable callFinished_;
  TextureUpdateCallback callback_ = nullptr;
  int id_ = -1;
  CallRecord* callsInFlight_ = nullptr;
};

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_CALLBACK_H_
