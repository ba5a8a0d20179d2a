// Streams beside each other, measured in blocks that alternate the two
// conditions of each comparison in one process:
//   StreamIsolation - stream A's producer (1920x1080 NV21) alone, and while
//                     stream B's host holds a loan it never releases and
//                     never fires B's event: p50/p95 each and their ratio.
//   StreamScaling   - frames per second of one stream on one thread, and of
//                     four streams on four threads (640x480 NV21, the source
//                     cache-resident): the ratio shows whether anything on
//                     the frame path is shared between streams.
// Threads are pinned to the cores this process may use, the first ones
// first (taskset chooses them).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Vantrel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cores the process was started on, before any thread pinned itself.
const std::vector<int>& AllowedCores() {
  static const std::vector<int> cores = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> c;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &set)) c.push_back(i);
      }
    }
    return c;
  }();
  return cores;
}

void PinTo(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

std::vector<uint8_t> Nv21(int w, int h) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
  uint32_t s = 1;
  for (uint8_t& b : f) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 23);
  return f;
}

int Send(int stream, const std::vector<uint8_t>& f, int w, int h) {
  return VantrelStreamProcessBuffer(stream, f.data(), static_cast<unsigned>(f.size()), w, h,
                                    PIXEL_FORMAT_NV21, 0, 0, 0);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * (v.size() - 1))];
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Isolation(benchmark::State& state);

// On a thread of its own, pinned, so that the process keeps its cores.
void BM_StreamIsolation(benchmark::State& state) {
  const std::vector<int>& cores = AllowedCores();
  std::thread([&] {
    if (!cores.empty()) PinTo(cores[0]);
    Isolation(state);
  }).join();
}

void Isolation(benchmark::State& state) {
  const int w = 1920, h = 1080;
  const std::vector<uint8_t> frame = Nv21(w, h);
  const int a = VantrelStreamOpen(), b = VantrelStreamOpen();
  if (a < 1 || b < 1) {
    state.SkipWithError("no stream");
    return;
  }
  Send(a, frame, w, h);
  Send(b, frame, w, h);
  constexpr int kCalls = 30, kBlocks = 8, kWarm = 12;
  std::vector<double> alone, beside;
  for (auto _ : state) {
    for (int block = 0; block < 2 * kBlocks; ++block) {
      const bool lent = (block & 1) != 0;
      const unsigned char* px = nullptr;
      if (lent && VantrelStreamAcquireNewestFrame(b, &px, nullptr) != 1) {
        state.SkipWithError("stream B lent nothing");
        break;
      }
      // B's frame stays lent, its event never fires; A only converts.
      for (int i = 0; i < kWarm; ++i) Send(a, frame, w, h);
      for (int i = 0; i < kCalls; ++i) {
        const Clock::time_point t0 = Clock::now();
        Send(a, frame, w, h);
        (lent ? beside : alone).push_back(Micros(Clock::now() - t0));
      }
      if (lent) VantrelStreamReleaseNewestFrame(b);
    }
  }
  VantrelStreamClose(a);
  VantrelStreamClose(b);
  const double a95 = Percentile(alone, 0.95), b95 = Percentile(beside, 0.95);
  state.counters["alone_p50_us"] = Percentile(alone, 0.5);
  state.counters["alone_p95_us"] = a95;
  state.counters["lent_p50_us"] = Percentile(beside, 0.5);
  state.counters["lent_p95_us"] = b95;
  state.counters["p95_ratio"] = a95 > 0 ? b95 / a95 : 0;
}
BENCHMARK(BM_StreamIsolation)->Iterations(1)->Unit(benchmark::kMillisecond);

// Frames all `threads` producers store in `seconds`, each on its own
// stream and core.
long FramesIn(const std::vector<int>& streams, const std::vector<int>& cores, int threads,
              const std::vector<uint8_t>& frame, int w, int h, double seconds) {
  std::atomic<bool> go{false}, stop{false};
  std::atomic<long> frames{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      if (t < static_cast<int>(cores.size())) PinTo(cores[t]);
      while (!go.load()) std::this_thread::yield();
      long n = 0;
      while (!stop.load()) n += Send(streams[t], frame, w, h) == 1 ? 1 : 0;
      frames.fetch_add(n);
    });
  }
  go.store(true);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop.store(true);
  for (std::thread& t : pool) t.join();
  return frames.load();
}

void BM_StreamScaling(benchmark::State& state) {
  const int w = 640, h = 480, kThreads = 4;
  const std::vector<int>& cores = AllowedCores();
  if (static_cast<int>(cores.size()) < kThreads) {
    state.SkipWithError("fewer than 4 cores allowed");
    return;
  }
  const std::vector<uint8_t> frame = Nv21(w, h);
  std::vector<int> streams;
  for (int t = 0; t < kThreads; ++t) {
    streams.push_back(VantrelStreamOpen());
    Send(streams.back(), frame, w, h);
  }
  constexpr int kBlocks = 8;
  constexpr double kSeconds = 0.25;
  std::vector<double> ratios;
  double one = 0, four = 0;
  for (auto _ : state) {
    for (int block = 0; block < kBlocks; ++block) {
      const double f1 = static_cast<double>(FramesIn(streams, cores, 1, frame, w, h, kSeconds));
      const double f4 =
          static_cast<double>(FramesIn(streams, cores, kThreads, frame, w, h, kSeconds));
      one += f1;
      four += f4;
      ratios.push_back(f1 > 0 ? f4 / f1 : 0);
    }
  }
  for (int s : streams) VantrelStreamClose(s);
  state.counters["one_stream_fps"] = one / (kBlocks * kSeconds);
  state.counters["four_streams_fps"] = four / (kBlocks * kSeconds);
  state.counters["ratio_median"] = Percentile(ratios, 0.5);
  state.counters["ratio_min"] = Percentile(ratios, 0);
}
BENCHMARK(BM_StreamScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
