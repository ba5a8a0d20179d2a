// Failure paths a host can run into: frame buffers that cannot be allocated,
// callbacks that throw, and memory left behind after many resizes.
#include <gtest/gtest.h>
#include <android/log.h>
#include <jni.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Vantrel.h"
#include "convert/formats.h"
#include "support/fake_jni.h"
#include "support/finishes_soon.h"
#include "support/gl_intercept.h"
#include "support/log_capture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VANTREL_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_TEST_LSAN 1
#endif
#endif
#if defined(VANTREL_TEST_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

extern "C" JNIEXPORT void JNICALL Java_com_vorlek_kavim_KavimManager_ProcessBuffer(
    JNIEnv* env, jobject receiver, jobject buffer, jint width, jint height, jint length,
    jint format, jint transformation);

namespace {

using vtest::FinishesSoon;
using vtest::GlCall;
using vtest::LogLine;

const Transformation kNoFlip = static_cast<Transformation>(0);

// ---------------------------------------------------------------------------
// Frame buffers that cannot be allocated

int callbackCalls = 0;
int lastSizeChanged = -1;
void CountCallback(int, int, int, int sizeChanged) {
  ++callbackCalls;
  lastSizeChanged = sizeChanged;
}

struct AllocCase {
  const char* name;
  int width, height;  // an 8-bit grey frame: input is a quarter of each buffer
};

// With 96 MiB of address space to spare: 64 MiB buffers fail at the second
// allocation (the first must then be released), 128 MiB ones at the first;
// 32767x32767 is the largest frame whose byte count fits 32 bits.
const AllocCase kSecondBufferFails = {"second buffer fails", 4096, 4096};
const AllocCase kFirstBufferFails = {"first buffer fails", 8192, 4096};
const AllocCase kLargestFrame = {"largest frame that fits 32 bits", 32767, 32767};

constexpr size_t kHeadroom = size_t{96} << 20;

size_t AddressSpaceInUse() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Leaves kHeadroom of address space to this process; false when the limit
// cannot be set or is not enforced (qemu-user takes the call and ignores it).
bool LimitAddressSpace() {
  const rlim_t limit = AddressSpaceInUse() + kHeadroom;
  const rlimit rl{limit, limit};
  if (setrlimit(RLIMIT_AS, &rl) != 0) return false;
  void* probe = mmap(nullptr, 2 * kHeadroom, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return true;
  munmap(probe, 2 * kHeadroom);
  return false;
}

// Whether a child process here can be held to an address-space limit.
bool AddressSpaceLimitWorks() {
  const pid_t pid = fork();
  if (pid == 0) _exit(LimitAddressSpace() ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Runs in a child process: checks everything it can observe and exits 0, or
// prints what broke and exits 1.
[[noreturn]] void AllocationFailureChild(const AllocCase& c, bool limitAddressSpace) {
  std::string broken;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) broken += what + "\n";
  };
  const size_t inputBytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
  // Zero pages on demand; the refused frame is never read.
  void* input = mmap(nullptr, inputBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
  if (input == MAP_FAILED) {
    std::fprintf(stderr, "cannot map %zu input bytes\n", inputBytes);
    _exit(1);
  }
  RegisterTextureUpdateCallback(1, CountCallback);
  std::vector<uint8_t> small(64 * 48, 9);
  ProcessBuffer(small.data(), 64, 48, small.size(), PIXEL_FORMAT_RAW, kNoFlip);
  if (limitAddressSpace && !LimitAddressSpace()) {
    std::fprintf(stderr, "RLIMIT_AS not enforced\n");
    _exit(1);
  }
  vtest::ClearLogs();
  vtest::TakeGlCalls();
  callbackCalls = 0;

  ProcessBuffer(input, c.width, c.height, static_cast<unsigned>(inputBytes), PIXEL_FORMAT_RAW,
                kNoFlip);

  const std::vector<LogLine> logs = vtest::TakeLogs();
  expect(logs.size() == 1, "expected one log line, got " + std::to_string(logs.size()));
  for (const LogLine& l : logs) {
    // The text says two buffers whatever the store tried to allocate.
    const std::string want = "Failed to allocate two frame buffers of " +
                             std::to_string(inputBytes * 4) + " bytes";
    expect(l.priority == ANDROID_LOG_ERROR && l.message == want, "unexpected line: " + l.message);
  }
  expect(callbackCalls == 0, "the callback ran for a refused frame");

  // An empty store has no front frame: no texture size, the previous frame's
  // included, gets an upload or even the size-mismatch line (which a store of
  // zero-byte buffers would give for any nonzero size, and an upload for 0x0).
  const int textures[][2] = {{64, 48}, {c.width, c.height}, {0, 0}, {1, 1}};
  for (const auto& t : textures) {
    SetTexture(reinterpret_cast<void*>(uintptr_t{5}), t[0], t[1]);
    GetRenderEventFunc()(0);
    const std::string tex = std::to_string(t[0]) + "x" + std::to_string(t[1]);
    expect(vtest::TakeGlCalls().empty(), "upload from the emptied store, texture " + tex);
    expect(vtest::TakeLogs().empty(), "log line from the emptied store, texture " + tex);
  }
  expect(!AllocateBuffersIfNeeded(0), "store not left at size 0");

  // A frame that fits is accepted as the first one after the failure.
  std::vector<uint8_t> next(32 * 16);
  for (size_t i = 0; i < next.size(); ++i) next[i] = static_cast<uint8_t>(i * 7);
  ProcessBuffer(next.data(), 32, 16, next.size(), PIXEL_FORMAT_RAW, kNoFlip);
  expect(callbackCalls == 1 && lastSizeChanged == 1, "next frame not delivered as a new size");
  for (const LogLine& l : vtest::TakeLogs()) {
    expect(l.priority != ANDROID_LOG_ERROR, "next frame logged an error: " + l.message);
  }
  SetTexture(reinterpret_cast<void*>(uintptr_t{5}), 32, 16);
  GetRenderEventFunc()(0);
  const std::vector<GlCall> calls = vtest::TakeGlCalls();
  bool uploaded = calls.size() == 3 && calls[1].kind == GlCall::kTexSubImage &&
                  calls[1].pixels.size() == next.size() * 4;
  for (size_t i = 0; uploaded && i < next.size(); ++i) {
    const uint8_t* p = &calls[1].pixels[i * 4];
    uploaded = p[0] == next[i] && p[1] == next[i] && p[2] == next[i] && p[3] == 255;
  }
  expect(uploaded, "next frame not uploaded intact");

  std::fputs(broken.c_str(), stderr);
  _exit(broken.empty() ? 0 : 1);
}

#if defined(VANTREL_TEST_SANITIZED)
// Sanitizer runtimes reserve terabytes of shadow memory, so no address-space
// limit can work; their own allocation cap makes new (std::nothrow) fail
// instead. It is read at start-up, hence a fresh exec for the child.
void CapSanitizerAllocations() {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* var : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* old = std::getenv(var);
    std::string v = old != nullptr ? std::string(old) + ":" : std::string();
    v += "allocator_may_return_null=1:max_allocation_size_mb=32";
    setenv(var, v.c_str(), 1);
  }
}
#endif

TEST(AllocationFailure, UnderAddressSpaceLimitFrameIsRefusedStoreEmptied) {
#if defined(VANTREL_TEST_SANITIZED)
  CapSanitizerAllocations();
  const bool limit = false;
#else
  if (!AddressSpaceLimitWorks()) GTEST_SKIP() << "RLIMIT_AS is not enforced here (qemu-user)";
  const bool limit = true;
#endif
  for (const AllocCase& c : {kSecondBufferFails, kFirstBufferFails, kLargestFrame}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(AllocationFailureChild(c, limit), testing::ExitedWithCode(0), "");
  }
}

// Without any limit: a 32-bit process has no room for a 4 GiB buffer.
TEST(AllocationFailure, FrameLargerThan32BitAddressSpaceIsRefused) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit process can reserve these buffers";
#if defined(VANTREL_TEST_SANITIZED)
  CapSanitizerAllocations();
#endif
  EXPECT_EXIT(AllocationFailureChild(kLargestFrame, false), testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Exceptions from the host's callback stop inside the library

enum class Entry { kProcessBuffer, kNotify, kJni };
enum class Thrown { kRuntimeError, kBadAlloc, kInt };

struct ThrowCase {
  const char* name;
  Entry entry;
  Thrown thrown;
};

const ThrowCase kThrowCases[] = {
    {"ProcessBufferRuntimeError", Entry::kProcessBuffer, Thrown::kRuntimeError},
    {"ProcessBufferBadAlloc", Entry::kProcessBuffer, Thrown::kBadAlloc},
    {"ProcessBufferInt", Entry::kProcessBuffer, Thrown::kInt},
    {"NotifyRuntimeError", Entry::kNotify, Thrown::kRuntimeError},
    {"NotifyInt", Entry::kNotify, Thrown::kInt},
    {"JniEntryRuntimeError", Entry::kJni, Thrown::kRuntimeError},
};

Thrown toThrow = Thrown::kRuntimeError;
int throwingCalls = 0;
void ThrowingCallback(int, int, int, int) {
  ++throwingCalls;
  switch (toThrow) {
    case Thrown::kRuntimeError: throw std::runtime_error("host failure");
    case Thrown::kBadAlloc: throw std::bad_alloc();
    case Thrown::kInt: throw 42;
  }
}

void ThrowingCallbackCase(const ThrowCase& c) {
  toThrow = c.thrown;
  throwingCalls = 0;
  std::vector<uint8_t> frame(8 * 4 * 4);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
  RegisterTextureUpdateCallback(3, ThrowingCallback);

  switch (c.entry) {
    case Entry::kProcessBuffer:
      EXPECT_NO_THROW(ProcessBuffer(frame.data(), 8, 4, frame.size(), PIXEL_FORMAT_RGBX, kNoFlip));
      break;
    case Entry::kNotify:
      ProcessBuffer(frame.data(), 8, 4, frame.size(), PIXEL_FORMAT_RGBX, kNoFlip);
      throwingCalls = 0;
      EXPECT_NO_THROW(NotifyTextureUpdate(8, 4, 0));
      break;
    case Entry::kJni: {
      vantrel_test::FakeJniEnv jni;
      jobject buffer = jni.Buffer(frame.data(), static_cast<jlong>(frame.size()));
      EXPECT_NO_THROW(Java_com_vorlek_kavim_KavimManager_ProcessBuffer(
          jni.env(), nullptr, buffer, 8, 4,
          static_cast<jint>(frame.size()), PIXEL_FORMAT_RGBX, 0));
      break;
    }
  }
  EXPECT_EQ(throwingCalls, 1);

  // The unwound call left no lock held and no call registered as running:
  // another thread can take the store's locks, and unregistering (which waits
  // for running calls) returns.
  vtest::TakeGlCalls();
  SetTexture(reinterpret_cast<void*>(uintptr_t{9}), 8, 4);
  EXPECT_TRUE(FinishesSoon([] { GetRenderEventFunc()(0); })) << "a store lock still held";
  // The frame published before the callback ran stays the newest frame.
  const std::vector<GlCall> calls = vtest::TakeGlCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].pixels, frame);
  EXPECT_TRUE(FinishesSoon([] { UnregisterTextureUpdateCallback(3, ThrowingCallback); }))
      << "unregistration waits for a call that has already unwound";

  RegisterTextureUpdateCallback(4, CountCallback);
  callbackCalls = 0;
  ProcessBuffer(frame.data(), 8, 4, frame.size(), PIXEL_FORMAT_RGBX, kNoFlip);
  EXPECT_EQ(callbackCalls, 1);
  UnregisterTextureUpdateCallback(4, CountCallback);
  SetTexture(nullptr, 0, 0);
}

TEST(ThrowingCallback, CallReturnsAndLibraryStaysUsable) {
  for (const ThrowCase& c : kThrowCases) {
    SCOPED_TRACE(c.name);
    ThrowingCallbackCase(c);
  }
}

// ---------------------------------------------------------------------------
// Memory left behind

// Many resizes, refusals and an emptied store later, LeakSanitizer finds
// nothing: only the store's two buffers are held, through the store itself.
TEST(Leaks, ResizesAndRefusalsLeaveNothingUnreachable) {
#if !defined(VANTREL_TEST_LSAN)
  GTEST_SKIP() << "needs LeakSanitizer (the asan preset)";
#else
  RegisterTextureUpdateCallback(1, CountCallback);
  const int sizes[][2] = {{1, 1}, {640, 480}, {3, 5}, {0, 0}, {1280, 720}, {0, 9},
                          {17, 1}, {64, 64}, {-1, 4}, {2, 2}};
  std::vector<uint8_t> input(1280 * 720 * 4, 3);
  int format = 0;
  for (int round = 0; round < 3; ++round) {
    for (const auto& s : sizes) {
      ProcessBuffer(input.data(), s[0], s[1], input.size(), static_cast<PixelFormats>(format),
                    static_cast<Transformation>(round * 8));
      format = (format + 1) % vantrel::kPixelFormatCount;
    }
    ProcessBuffer(input.data(), 4, 4, 3, PIXEL_FORMAT_RGBX, kNoFlip);  // too short
    ProcessBuffer(input.data(), 4, 4, input.size(), static_cast<PixelFormats>(9), kNoFlip);
    AllocateBuffersIfNeeded(1000);
    AllocateBuffersIfNeeded(0);
  }
  UnregisterTextureUpdateCallback(1, CountCallback);
  vtest::TakeLogs();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
