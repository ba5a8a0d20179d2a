// Streams: each source's own frame store and callback slot. Stream 0 is the
// default one the plain entries feed; the host opens and closes the others.
// A call finds its stream by id and pins it without a process-wide lock, so
// streams never wait for each other; Close waits only for the calls that
// pinned its stream.
#ifndef VANTREL_PIPELINE_STREAM_H_
#define VANTREL_PIPELINE_STREAM_H_

#include "Vantrel_vulkan.h"
#include "pipeline/callback.h"
#include "pipeline/frame_store.h"

namespace vantrel {

struct Stream {
  Stream() : store(callback) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  CallbackSlot callback;
  FrameStore store;
};

// Streams open at once besides stream 0.
constexpr int kMaxStreams = 64;

Stream& DefaultStream();
inline FrameStore& TheFrameStore() { return DefaultStream().store; }
inline CallbackSlot& TheCallbackSlot() { return DefaultStream().callback; }

// Stream `id` pinned for the length of one call; empty (and one ERROR line
// naming `caller`, when given) when no such stream is open.
class StreamRef {
 public:
  StreamRef(int id, const char* caller);
  ~StreamRef();
  StreamRef(const StreamRef&) = delete;
  StreamRef& operator=(const StreamRef&) = delete;
  explicit operator bool() const { return stream_ != nullptr; }
  Stream* operator->() const { return stream_; }

 private:
  Stream* stream_ = nullptr;
  void* entry_ = nullptr;  // the registry's entry; null for stream 0
};

// See VantrelStreamOpen and VantrelStreamClose (include/Vantrel.h).
int OpenStream();
void CloseStream(int id);

// The Vulkan host, for every stream: stream 0, those open and those opened
// while it is attached. See VantrelVulkanAttach and VantrelVulkanDetach.
int AttachVulkanHost(const VantrelVulkanDevice* device);
void DetachVulkanHost();

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_STREAM_H_
