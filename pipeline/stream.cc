#include "pipeline/stream.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>

#include "common/log.h"

namespace vantrel {
namespace {

// One place in the table. A stream's id is generation * kMaxStreams +
// index + 1, so the id names its entry and no id is ever given twice.
struct Entry {
  std::atomic<int> id{0};  // 0: free
  std::atomic<bool> closing{false};
  std::atomic<int> users{0};  // calls that pinned it (and passing lookups)
  Stream* stream = nullptr;   // written before id, cleared after it
  int generation = 0;         // streams this entry has held
};

struct Registry {
  Entry entries[kMaxStreams];
  // Opens, closes and the Vulkan host. Never taken on the frame path.
  std::mutex mutex;
  bool vulkanAttached = false;
  VantrelVulkanDevice vulkanDevice{};
  // Close waits here for its stream's calls to end.
  std::mutex drainMutex;
  std::condition_variable drained;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

void Unpin(Entry& e) {
  if (e.users.fetch_sub(1) == 1 && e.closing.load()) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.drainMutex);
    r.drained.notify_all();
  }
}

}  // namespace

Stream& DefaultStream() {
  static Stream stream;
  return stream;
}

StreamRef::StreamRef(int id, const char* caller) {
  if (id == 0) {
    stream_ = &DefaultStream();
    return;
  }
  if (id > 0) {
    Entry& e = TheRegistry().entries[(id - 1) % kMaxStreams];
    // Pinned first, checked second: a Close that marks the entry after this
    // sees the pin and waits for it.
    e.users.fetch_add(1);
    if (e.id.load() == id && !e.closing.load()) {
      stream_ = e.stream;
      entry_ = &e;
      return;
    }
    Unpin(e);
  }
  if (caller != nullptr) VLOGE("%s refused: stream %d is not open", caller, id);
}

StreamRef::~StreamRef() {
  if (entry_ != nullptr) Unpin(*static_cast<Entry*>(entry_));
}

int OpenStream() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  int index = -1;
  bool full = true;
  for (int i = 0; i < kMaxStreams && index < 0; ++i) {
    const Entry& e = r.entries[i];
    if (e.id.load() != 0 || e.closing.load()) continue;
    full = false;
    if (e.generation <= (INT_MAX - i - 1) / kMaxStreams) index = i;
  }
  if (index < 0) {
    if (full) {
      VLOGE("VantrelStreamOpen refused: %d streams are open, the most at once", kMaxStreams);
    } else {
      VLOGE("VantrelStreamOpen refused: this process has used every stream id");
    }
    return -1;
  }
  Stream* stream = new (std::nothrow) Stream;
  if (stream == nullptr) {
    VLOGE("VantrelStreamOpen refused: out of memory");
    return -1;
  }
  if (r.vulkanAttached && stream->store.AttachVulkan(&r.vulkanDevice) != 1) {
    delete stream;  // the store logged why
    return -1;
  }
  Entry& e = r.entries[index];
  const int id = e.generation * kMaxStreams + index + 1;
  ++e.generation;
  e.stream = stream;
  e.id.store(id);
  return id;
}

void CloseStream(int id) {
  Registry& r = TheRegistry();
  Entry* e = nullptr;
  Stream* stream = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (id == 0) {
      VLOGE("VantrelStreamClose refused: stream 0 is the default stream and stays open");
      return;
    }
    if (id > 0) e = &r.entries[(id - 1) % kMaxStreams];
    if (e == nullptr || e->id.load() != id || e->closing.load()) {
      VLOGE("VantrelStreamClose refused: stream %d is not open", id);
      return;
    }
    stream = e->stream;
    // Its caller holds the stream's producer lock: waiting for it would
    // never end.
    if (stream->callback.CallingThread()) {
      VLOGE("VantrelStreamClose refused: called from inside stream %d's own callback", id);
      return;
    }
    e->closing.store(true);
  }
  {
    std::unique_lock<std::mutex> lock(r.drainMutex);
    r.drained.wait(lock, [e] { return e->users.load() == 0; });
  }
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.vulkanAttached) stream->store.DetachVulkan();
    e->id.store(0);
    e->stream = nullptr;
    e->closing.store(false);
  }
  delete stream;
}

int AttachVulkanHost(const VantrelVulkanDevice* device) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.vulkanAttached) {
    VLOGE("VantrelVulkanAttach refused: already attached");
    return 0;
  }
  if (DefaultStream().store.AttachVulkan(device) != 1) return 0;  // logged
  for (int i = 0; i < kMaxStreams; ++i) {
    Entry& e = r.entries[i];
    if (e.id.load() == 0 || e.stream->store.AttachVulkan(device) == 1) continue;
    // Logged by that store; every store goes back as it was.
    for (int j = 0; j < i; ++j) {
      if (r.entries[j].id.load() != 0) r.entries[j].stream->store.DetachVulkan();
    }
    DefaultStream().store.DetachVulkan();
    return 0;
  }
  r.vulkanAttached = true;
  r.vulkanDevice = *device;
  return 1;
}

void DetachVulkanHost() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.vulkanAttached) return;
  DefaultStream().store.DetachVulkan();
  for (Entry& e : r.entries) {
    if (e.id.load() != 0) e.stream->store.DetachVulkan();
  }
  r.vulkanAttached = false;
}

}  // namespace vantrel
