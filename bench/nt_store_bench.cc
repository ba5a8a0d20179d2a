// Non-temporal stores for frames larger than L2: does streaming the output
// past the caches pay, given that another thread reads the frame later?
//
// Nt<Kind>_<walk>/<temporal|stream>/<w>/<h>: the frame loop alone, fresh
// source frames (vbench::SourceRing), the destination cycling through three
// frames as a store's buffers do. Walk 0 is plain; 8 mirrors each row storing
// its blocks from the end down, 8r mirrors it reading from the end instead.
// Nt<Kind>Consumed_<flags>/...: the same, then a consumer thread on another
// core reads the whole frame, as an upload does; timed until it has. The
// counters produce_us and consume_us split the time.
// scripts/bench_ratios.sh nt prints stream / temporal.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bench_common.h"
#include "nt_store.h"

namespace {

using vbench::Buffer;
using vbench::Frame;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A thread that reads each frame it is handed, word by word.
class Consumer {
 public:
  explicit Consumer(size_t bytes) : bytes_(bytes), thread_([this] { Loop(); }) {}
  ~Consumer() {
    stop_.store(true);
    thread_.join();
  }
  // Returns once the consumer has read `frame`.
  void Consume(const uint8_t* frame) {
    done_.store(false, std::memory_order_relaxed);
    frame_.store(frame, std::memory_order_release);
    while (!done_.load(std::memory_order_acquire)) __builtin_ia32_pause();
  }

 private:
  void Loop() {
    while (!stop_.load(std::memory_order_relaxed)) {
      const uint8_t* f = frame_.exchange(nullptr, std::memory_order_acquire);
      if (f == nullptr) {
        __builtin_ia32_pause();
        continue;
      }
      uint64_t sum = 0;
      for (size_t i = 0; i < bytes_; i += 8) {
        uint64_t w;
        std::memcpy(&w, f + i, 8);
        sum += w;
      }
      sink_ += sum;
      done_.store(true, std::memory_order_release);
    }
  }
  size_t bytes_;
  std::atomic<const uint8_t*> frame_{nullptr};
  std::atomic<bool> done_{false}, stop_{false};
  uint64_t sink_ = 0;
  std::thread thread_;
};

typedef void (*FrameLoop)(const uint8_t*, uint8_t*, int, int, vbench::Walk, bool);

void Nt(benchmark::State& state, FrameLoop loop, size_t srcBytes, vbench::Walk walk, bool stream,
        bool consumed, int w, int h) {
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  std::unique_ptr<Buffer> dst[3] = {std::make_unique<Buffer>(bytes),
                                    std::make_unique<Buffer>(bytes),
                                    std::make_unique<Buffer>(bytes)};
  vbench::SourceRing ring(srcBytes);
  std::unique_ptr<Consumer> consumer(consumed ? new Consumer(bytes) : nullptr);
  double produce = 0, consume = 0;
  long call = 0;
  for (auto _ : state) {
    const uint8_t* src = ring.Next();
    uint8_t* out = dst[call++ % 3]->data;
    const Clock::time_point t0 = Clock::now();
    loop(src, out, w, h, walk, stream);
    const Clock::time_point t1 = Clock::now();
    if (consumer) consumer->Consume(out);
    const Clock::time_point t2 = Clock::now();
    produce += Seconds(t1 - t0);
    consume += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t0));
  }
  state.counters["produce_us"] =
      benchmark::Counter(produce * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["consume_us"] =
      benchmark::Counter(consume * 1e6, benchmark::Counter::kAvgIterations);
  vbench::SetPixelCounters(state, w, h);
}

int RegisterAll() {
  if (!__builtin_cpu_supports("avx2")) return 0;
  struct Kind {
    const char* name;
    FrameLoop loop;
    size_t bytesPerPixelTimes2;
  };
  // 8: mirrored, stores descending; 8r: mirrored, reads descending.
  struct WalkCase {
    const char* name;
    vbench::Walk walk;
  };
  const WalkCase kWalks[] = {{"0", vbench::Walk::kPlain},
                             {"8", vbench::Walk::kReverseWrites},
                             {"8r", vbench::Walk::kReverseReads}};
  const Kind kinds[] = {{"NV21", vbench::NV21FrameToRGBA_AVX2, 3},
                        {"RGBX", vbench::RGBXFrameToRGBA_AVX2, 8}};
  for (const Frame& f : {Frame{640, 480}, Frame{1920, 1080}, Frame{3840, 2160}})
    for (const Kind& k : kinds)
      for (bool consumed : {false, true})
        for (const WalkCase& walk : kWalks)
          for (bool stream : {false, true}) {
            const std::string c =
                std::string("Nt") + k.name + (consumed ? "Consumed" : "") + "_" + walk.name;
            benchmark::RegisterBenchmark(
                vbench::CaseName(c, stream ? "stream" : "temporal", f).c_str(), Nt, k.loop,
                static_cast<size_t>(f.w) * f.h * k.bytesPerPixelTimes2 / 2, walk.walk, stream,
                consumed, f.w, f.h)
                ->UseManualTime();
          }
  return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
