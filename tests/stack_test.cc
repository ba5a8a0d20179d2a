// Camera callbacks and engine workers may run on small stacks: every
// producer entry, in every orientation, runs on a thread with a 32 KiB stack.
// Each entry runs in a child process, so an overflow fails its case instead
// of ending the run.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Vantrel.h"
#include "support/camera_planes.h"
#include "support/fake_jni.h"

extern "C" {
void Java_com_vorlek_kavim_KavimManager_ProcessBuffer(JNIEnv*, jobject, jobject, jint, jint, jint,
                                                      jint, jint);
void Java_com_vorlek_kavim_KavimManager_ProcessImagePlanes(JNIEnv*, jclass, jobject, jobject,
                                                           jobject, jint, jint, jint, jint, jint,
                                                           jint, jint, jint);
void Java_com_vorlek_kavim_KavimManager_ProcessRGBAPlane(JNIEnv*, jclass, jobject, jint, jint,
                                                         jint, jint, jint);
}

namespace {

constexpr size_t kStackBytes = 32 * 1024;
// Wider than a rotation tile's segment and taller than a band.
constexpr int kW = 1100, kH = 36;

// Runs one orientation (0..3: rotation / 90, or for ProcessBuffer flags / 8)
// and returns the stored frame's expected size.
struct Entry {
  const char* name;
  std::function<void(int orientation)> run;
  bool turns;  // quarter turns swap the stored size
};

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", what);
    _exit(3);
  }
}

struct Job {
  const Entry* entry;
};

void* RunAll(void* arg) {
  const Entry& e = *static_cast<Job*>(arg)->entry;
  for (int o = 0; o < 4; ++o) {
    e.run(o);
    int w = 0, h = 0;
    Expect(AcquireNewestFrame(nullptr, &w, &h, nullptr) == 1, "no frame stored");
    ReleaseNewestFrame();
    const bool turned = e.turns && o % 2 == 1;
    Expect(w == (turned ? kH : kW) && h == (turned ? kW : kH), "wrong stored size");
  }
  return nullptr;
}

Job* contextJob = nullptr;
void RunContextJob() { RunAll(contextJob); }

// Where the C library will not make a thread this small (glibc on AArch64
// has a 128 KiB minimum; bionic's is 16 KiB), the job runs on a 32 KiB stack
// of its own below a guard page, switched to with swapcontext.
void RunOnOwnStack(Job* job) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t guard = (page + 4095) / 4096 * 4096;
  void* mem = mmap(nullptr, guard + kStackBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED || mprotect(mem, guard, PROT_NONE) != 0) _exit(6);
  ucontext_t main, small;
  getcontext(&small);
  small.uc_stack.ss_sp = static_cast<char*>(mem) + guard;
  small.uc_stack.ss_size = kStackBytes;
  small.uc_link = &main;
  contextJob = job;
  makecontext(&small, RunContextJob, 0);
  if (swapcontext(&main, &small) != 0) _exit(7);
}

// 0: the thread ran every orientation; otherwise how the child ended.
int RunOnSmallStack(const Entry& entry) {
  const pid_t child = fork();
  if (child == 0) {
    Job job{&entry};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pthread_attr_setstacksize(&attr, kStackBytes) != 0) {
      RunOnOwnStack(&job);
      _exit(0);
    }
    pthread_t thread;
    if (pthread_create(&thread, &attr, RunAll, &job) != 0) _exit(5);
    pthread_join(thread, nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 1000 + WTERMSIG(status);
}

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>(k * 13 + 7);
  return b;
}

TEST(SmallStack, EveryProducerEntryFitsA32KiBStack) {
  static const std::vector<uint8_t> packed = Bytes(static_cast<size_t>(kW) * kH * 4);
  static const vtest::YuvFrame planar = vtest::MakeYuvFrame(kW, kH, vtest::Chroma::kPlanar, 4, 1);
  static const vtest::YuvFrame nv12 = vtest::MakeYuvFrame(kW, kH, vtest::Chroma::kNV12, 8, 2);
  static const vtest::YuvFrame nv21 = vtest::MakeYuvFrame(kW, kH, vtest::Chroma::kNV21, 0, 3);
  static const vtest::YuvFrame gather = vtest::MakeYuvFrame(kW, kH, vtest::Chroma::kStride3, 2, 4);
  static const vtest::RgbaFrame rgba = vtest::MakeRgbaFrame(kW, kH, 12, 5);
  auto planes = [](const vtest::YuvFrame& f) {
    return [&f](int o) {
      ProcessYUVPlanes(f.y, f.yLength, f.yRowStride, f.u, f.uLength, f.v, f.vLength,
                       f.uvRowStride, f.uvPixelStride, f.width, f.height, 90 * o, o == 2 ? 8 : 0,
                       VANTREL_BT601_FULL);
    };
  };
  auto buffer = [](PixelFormats format) {
    return [format](int o) {
      ProcessBuffer(const_cast<uint8_t*>(packed.data()), kW, kH,
                    static_cast<unsigned>(packed.size()), format,
                    static_cast<Transformation>(8 * o));
    };
  };
  std::vector<Entry> entries;
  for (int f = PIXEL_FORMAT_RAW; f <= PIXEL_FORMAT_RGBX; ++f) {
    entries.push_back({PixelFormatToString(static_cast<PixelFormats>(f)),
                       buffer(static_cast<PixelFormats>(f)), false});
  }
  entries.push_back({"ProcessYUVPlanes, planar chroma", planes(planar), true});
  entries.push_back({"ProcessYUVPlanes, NV12 chroma", planes(nv12), true});
  entries.push_back({"ProcessYUVPlanes, NV21 chroma", planes(nv21), true});
  entries.push_back({"ProcessYUVPlanes, gathered chroma", planes(gather), true});
  entries.push_back({"ProcessRGBAPlane",
                     [](int o) {
                       ProcessRGBAPlane(rgba.rgba, rgba.length, rgba.rowStride, kW, kH, 90 * o,
                                        o == 3 ? 16 : 0);
                     },
                     true});
  entries.push_back({"JNI ProcessBuffer",
                     [](int o) {
                       vantrel_test::FakeJniEnv jni;
                       Java_com_vorlek_kavim_KavimManager_ProcessBuffer(
                           jni.env(), nullptr,
                           jni.Buffer(const_cast<uint8_t*>(packed.data()),
                                      static_cast<jlong>(packed.size())),
                           kW, kH, static_cast<jint>(packed.size()), PIXEL_FORMAT_NV21, 8 * o);
                     },
                     false});
  entries.push_back({"JNI ProcessImagePlanes",
                     [](int o) {
                       vantrel_test::FakeJniEnv jni;
                       const vtest::YuvFrame& f = nv21;
                       Java_com_vorlek_kavim_KavimManager_ProcessImagePlanes(
                           jni.env(), nullptr, jni.Buffer(const_cast<uint8_t*>(f.y), f.yLength),
                           jni.Buffer(const_cast<uint8_t*>(f.u), f.uLength),
                           jni.Buffer(const_cast<uint8_t*>(f.v), f.vLength), f.yRowStride,
                           f.uvRowStride, f.uvPixelStride, kW, kH, 90 * o, 0, VANTREL_BT601_FULL);
                     },
                     true});
  entries.push_back({"JNI ProcessRGBAPlane",
                     [](int o) {
                       vantrel_test::FakeJniEnv jni;
                       Java_com_vorlek_kavim_KavimManager_ProcessRGBAPlane(
                           jni.env(), nullptr,
                           jni.Buffer(const_cast<uint8_t*>(rgba.rgba), rgba.length),
                           rgba.rowStride, kW, kH, 90 * o, 0);
                     },
                     true});
  for (const Entry& e : entries) {
    EXPECT_EQ(RunOnSmallStack(e), 0) << e.name << " (1000 + n: killed by signal n)";
  }
}

}  // namespace
