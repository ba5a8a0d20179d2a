// libFuzzer target: every exported entry point driven with caller-chosen
// sizes, formats, flags and lengths. Every buffer handed to the library is a
// heap block of exactly the size its contract promises, so a read or write
// past it faults under ASan. Beyond the sanitizers the target checks what the
// library promises observably: a refused frame logs one ERROR line and calls
// no callback; an accepted one logs no ERROR and calls the callback once; an
// upload covers exactly the stored frame, happens once per frame or
// SetTexture, and while a frame is lent is that frame; a lent frame has the
// newest frame's size and sequence and stays unchanged until released, one at
// a time; the fused convert-and-mirror of
// ProcessBuffer equals the exported converter followed by
// ApplyTransformation; flipping twice restores a frame; the camera and packed
// 4:2:2 entries store what the pixel definitions say.
//
// Input: a sequence of operations, each an opcode byte and its operands,
// read from the front (see make_corpus.sh for the encoding by example).
#include <GLES2/gl2.h>
#include <android/log.h>
#include <jni.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Vantrel.h"
#include "convert/formats.h"
#include "fuzz/fuzz_support.h"
#include "support/fake_jni.h"
#include "support/reference.h"

// The JNI entry points; jni_entry.cc has no header.
extern "C" JNIEXPORT void JNICALL Java_com_vorlek_kavim_KavimManager_ProcessBuffer(
    JNIEnv* env, jobject receiver, jobject buffer, jint width, jint height, jint length,
    jint format, jint transformation);
extern "C" JNIEXPORT void JNICALL Java_com_vorlek_kavim_KavimManager_ProcessImagePlanes(
    JNIEnv* env, jclass receiver, jobject y, jobject u, jobject v, jint yRowStride,
    jint uvRowStride, jint uvPixelStride, jint width, jint height, jint rotation, jint flags,
    jint colorSpace);
extern "C" JNIEXPORT void JNICALL Java_com_vorlek_kavim_KavimManager_ProcessRGBAPlane(
    JNIEnv* env, jclass receiver, jobject rgba, jint rowStride, jint width, jint height,
    jint rotation, jint flags);
extern "C" JNIEXPORT void JNICALL Java_com_vorlek_kavim_KavimManager_ProcessPackedYUV422(
    JNIEnv* env, jclass receiver, jobject data, jint rowStride, jint width, jint height,
    jint layout, jint rotation, jint flags, jint colorSpace);

namespace {

using vfuzz::Reader;

// Real allocations stay below this, so the fuzzer never runs out of memory;
// sizes beyond it are still decoded and reach the library wherever the
// library refuses them before allocating.
constexpr uint64_t kMaxBytes = 1u << 20;

// --- Interposed platform calls -------------------------------------------

int errorLines = 0;

struct Upload {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
std::vector<Upload> uploads;
int binds = 0;

// Exact-size heap block; size 0 still gives a distinct pointer, and any
// access through it faults.
struct Block {
  explicit Block(uint64_t n, uint8_t seed = 0)
      : size(static_cast<size_t>(n)), bytes(new uint8_t[size]) {
    // A pseudo-random 4093-byte pattern (prime, so rows of any width see
    // varied values), repeated: filling megabytes must stay cheap.
    uint32_t s = seed * 2654435761u + 1;
    const size_t head = size < 4093 ? size : 4093;
    for (size_t i = 0; i < head; ++i) {
      s = s * 1103515245u + 12345u;
      bytes[i] = static_cast<uint8_t>(s >> 16);
    }
    for (size_t done = head; done < size;) {
      const size_t n = size - done < done ? size - done : done;
      std::memcpy(bytes.get() + done, bytes.get(), n);
      done += n;
    }
  }
  size_t size;
  std::unique_ptr<uint8_t[]> bytes;
  uint8_t* get() const { return bytes.get(); }
};

// --- Model of what the library must have stored ----------------------------

struct Model {
  uint32_t bufferSize = 0;
  void* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  // The front is a frame (not a resize's unwritten buffer), so it can be lent.
  bool frameStored = false;
  int frameWidth = 0, frameHeight = 0;
  // Whether the texture may lack the front: the next matching event uploads.
  // Unknown after events while a frame was lent.
  bool uploadDue = true;
  bool uploadDueKnown = true;
} model;

// Frames the library accepted in this process: the sequence of the newest.
unsigned long long acceptedFrames = 0;

struct Loan {
  bool held = false;
  const unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  unsigned long long sequence = 0;
  std::vector<uint8_t> copy;
} loan;

void FrameAccepted(int width, int height, uint64_t frameBytes) {
  model.bufferSize = static_cast<uint32_t>(frameBytes);
  model.frameStored = true;
  model.frameWidth = width;
  model.frameHeight = height;
  model.uploadDue = true;
  ++acceptedFrames;
}

// --- Callbacks --------------------------------------------------------------

int callbackCalls = 0;
int lastWidth = 0, lastHeight = 0, lastSizeChanged = 0;

void Record(int, int width, int height, int sizeChanged) {
  ++callbackCalls;
  lastWidth = width;
  lastHeight = height;
  lastSizeChanged = sizeChanged;
}
void PlainCallback(int id, int w, int h, int c) { Record(id, w, h, c); }
void SelfRemovingCallback(int id, int w, int h, int c) {
  Record(id, w, h, c);
  UnregisterTextureUpdateCallback(id, SelfRemovingCallback);
}
void ThrowingCallback(int id, int w, int h, int c) {
  Record(id, w, h, c);
  throw std::runtime_error("host callback failed");
}
TextureUpdateCallback registered = nullptr;

void ResetState() {
  ReleaseNewestFrame();
  loan = Loan{};
  UnregisterTextureUpdateCallback(0, registered);
  registered = nullptr;
  SetTexture(nullptr, 0, 0);
  // Leaves two zero-byte buffers, whatever earlier inputs stored.
  AllocateBuffersIfNeeded(4);
  AllocateBuffersIfNeeded(0);
  model = Model{};
  uploads.clear();
  binds = 0;
  errorLines = 0;
  callbackCalls = 0;
}

// Bytes the render event must upload for this texture, or -1 when it must
// not upload.
int64_t ExpectedUploadBytes() {
  if (model.texture == nullptr || model.textureWidth < 0 || model.textureHeight < 0) return -1;
  const uint64_t want = static_cast<uint64_t>(model.textureWidth) *
                        static_cast<uint64_t>(model.textureHeight) * 4;
  return want == model.bufferSize ? static_cast<int64_t>(want) : -1;
}

void RenderAndCheck() {
  uploads.clear();
  binds = 0;
  GetRenderEventFunc()(1);
  for (const Upload& u : uploads) {
    // Whole stored frame, never more or less.
    CHECK(u.width >= 0 && u.height >= 0);
    CHECK(static_cast<uint64_t>(u.width) * static_cast<uint64_t>(u.height) * 4 ==
          model.bufferSize);
  }
  CHECK(uploads.size() <= 1);
  CHECK(binds == static_cast<int>(uploads.size()));
  const int64_t expected = ExpectedUploadBytes();
  if (expected < 0) {
    CHECK(uploads.empty());
    return;
  }
  if (loan.held) {
    // Only the lent frame is uploaded while one is lent, and only when it has
    // the texture's size.
    const uint64_t lentBytes = uint64_t{static_cast<uint32_t>(loan.width)} * loan.height * 4;
    if (lentBytes != model.bufferSize) CHECK(uploads.empty());
    for (const Upload& u : uploads) {
      if (!u.pixels.empty()) CHECK(u.pixels == loan.copy);
    }
    model.uploadDueKnown = false;
    return;
  }
  if (expected > 0 && model.uploadDueKnown) CHECK(uploads.size() == (model.uploadDue ? 1u : 0u));
  if (!model.uploadDue) CHECK(uploads.empty() || !model.uploadDueKnown);
  model.uploadDue = false;
  model.uploadDueKnown = true;
}

// While a SetTexture makes the next event upload, whatever was known before.
void TextureSet() {
  model.uploadDue = true;
  model.uploadDueKnown = true;
}

// Reference for one frame: the exported converter (or a copy for RGBX),
// then ApplyTransformation. `fill` seeds the destination so pixels the
// converter leaves unwritten can be told apart.
std::vector<uint8_t> Reference(int format, const uint8_t* src, int width, int height, int flags,
                               uint8_t fill) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, fill);
  uint8_t* dst = out.data();
  vantrel_test::ExportedConverterFor(static_cast<PixelFormats>(format))(src, dst, width, height);
  ApplyTransformation(dst, width, height, static_cast<Transformation>(flags));
  return out;
}

// The stored frame, read back through an upload at a texture of its size
// (the host's texture is put back afterwards); false while a frame is lent,
// when the render event uploads the lent one instead.
bool UploadedFrame(int width, int height, std::vector<uint8_t>* got) {
  if (loan.held) return false;
  const void* savedTexture = model.texture;
  const int savedW = model.textureWidth, savedH = model.textureHeight;
  SetTexture(reinterpret_cast<void*>(uintptr_t{7}), width, height);
  TextureSet();
  model.texture = reinterpret_cast<void*>(uintptr_t{7});
  model.textureWidth = width;
  model.textureHeight = height;
  RenderAndCheck();
  CHECK(uploads.size() == 1);
  *got = uploads[0].pixels;
  SetTexture(const_cast<void*>(savedTexture), savedW, savedH);
  TextureSet();
  model.texture = const_cast<void*>(savedTexture);
  model.textureWidth = savedW;
  model.textureHeight = savedH;
  return true;
}

// The stored frame must equal the reference wherever the reference writes
// at all.
void VerifyStoredFrame(int format, const uint8_t* src, int width, int height, int flags) {
  std::vector<uint8_t> got;
  if (!UploadedFrame(width, height, &got)) return;
  const std::vector<uint8_t> a = Reference(format, src, width, height, flags, 0x00);
  const std::vector<uint8_t> b = Reference(format, src, width, height, flags, 0xff);
  CHECK(got.size() == a.size());
  if (a == b) {
    CHECK(got == a);
  } else {
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) CHECK(got[i] == a[i]);
    }
  }
}

// A refused frame logs one ERROR line and calls no callback; an accepted
// one of width x height logs none, calls the callback once with its size
// and whether the byte size changed, and becomes the stored frame.
void CheckDelivery(bool accepted, int width, int height) {
  if (!accepted) {
    CHECK(errorLines == 1);
    CHECK(callbackCalls == 0);
    return;
  }
  const uint64_t frameBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  CHECK(errorLines == 0);
  if (registered != nullptr) {
    CHECK(callbackCalls == 1);
    CHECK(lastWidth == width && lastHeight == height);
    CHECK(lastSizeChanged == (frameBytes != model.bufferSize ? 1 : 0));
    if (registered == SelfRemovingCallback) registered = nullptr;
  } else {
    CHECK(callbackCalls == 0);
  }
  FrameAccepted(width, height, frameBytes);
}

// --- Operations -------------------------------------------------------------

void OpProcessBuffer(Reader& in) {
  const int format = in.Format();
  const int width = in.Dim();
  const int height = in.Dim();
  const int flags = in.Flags();
  const uint8_t lengthMode = in.Byte();
  const uint8_t seed = in.Byte();
  const bool verify = (seed & 1) != 0;

  const bool formatOk = static_cast<unsigned>(format) < static_cast<unsigned>(vantrel::kPixelFormatCount);
  const bool sizeOk = width >= 0 && height >= 0 &&
                      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <=
                          UINT32_MAX;
  const uint64_t frameBytes = sizeOk ? uint64_t{static_cast<uint32_t>(width)} * height * 4 : 0;
  const uint64_t needed =
      formatOk && sizeOk
          ? vantrel::InputBytesReached(static_cast<PixelFormats>(format), width, height)
          : frameBytes;
  uint64_t length;
  switch (lengthMode % 6) {
    case 0: length = needed; break;
    case 1: length = needed > 0 ? needed - 1 - std::min<uint64_t>(needed - 1, in.Byte()) : 0; break;
    case 2: length = needed + in.Byte(); break;
    case 3: length = 0; break;
    case 4: length = in.U32(); break;
    default: length = UINT32_MAX; break;
  }
  if (length > UINT32_MAX) length = UINT32_MAX;
  const bool nullData = (lengthMode >> 4) == 0x0f;
  const bool accepted = !nullData && formatOk && sizeOk && length >= needed;
  if (accepted && frameBytes > kMaxBytes) return;  // the store would exceed the budget

  // The caller's buffer holds `length` bytes. A length beyond the budget
  // still gets a block as large as the converter may read, and no more.
  uint64_t blockBytes = length;
  if (blockBytes > kMaxBytes) {
    if (accepted && needed > kMaxBytes) return;
    blockBytes = accepted ? needed : 0;
  }
  Block data(blockBytes, seed);

  errorLines = 0;
  callbackCalls = 0;
  ProcessBuffer(nullData ? nullptr : data.get(), width, height, static_cast<uint32_t>(length),
                static_cast<PixelFormats>(format), static_cast<Transformation>(flags));
  CheckDelivery(accepted, width, height);
  if (!accepted) return;
  if (verify && frameBytes > 0) VerifyStoredFrame(format, data.get(), width, height, flags);
}

void OpSetTexture(Reader& in) {
  const uint8_t h = in.Byte();
  void* handle = h & 1 ? reinterpret_cast<void*>(static_cast<uintptr_t>(h)) : nullptr;
  const int width = in.Dim();
  const int height = in.Dim();
  SetTexture(handle, width, height);
  TextureSet();
  model.texture = handle;
  model.textureWidth = width;
  model.textureHeight = height;
}

void OpRender(Reader&) { RenderAndCheck(); }

// Each converter with blocks of exactly its contract's sizes: packed
// formats read and write the wrapped 32-bit product of pixels (nothing when
// it is below 1), the YUV formats read InputBytesReached and write
// width*height*4 (nothing for sizes below 1).
void OpConverter(Reader& in) {
  const int which = in.Byte() % 6;
  const int width = in.Dim();
  const int height = in.Dim();
  const uint8_t seed = in.Byte();
  static const PixelFormats kFormats[] = {PIXEL_FORMAT_RAW,  PIXEL_FORMAT_RGB,
                                          PIXEL_FORMAT_RGB565, PIXEL_FORMAT_YUV,
                                          PIXEL_FORMAT_NV12, PIXEL_FORMAT_NV21};
  const PixelFormats format = kFormats[which];
  uint64_t srcBytes = 0, dstBytes = 0;
  if (which < 3) {
    const int32_t n =
        static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
    if (n >= 1) {
      static const uint64_t kBpp[] = {1, 3, 2};
      srcBytes = uint64_t{static_cast<uint32_t>(n)} * kBpp[which];
      dstBytes = uint64_t{static_cast<uint32_t>(n)} * 4;
    }
  } else if (width >= 1 && height >= 1) {
    srcBytes = vantrel::InputBytesReached(format, width, height);
    dstBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  }
  if (srcBytes > kMaxBytes || dstBytes > kMaxBytes) return;
  Block src(srcBytes, seed), dst(dstBytes);
  const bool nulls = dstBytes == 0 && (seed & 1);
  const uint8_t* s = nulls ? nullptr : src.get();
  uint8_t* d = nulls ? nullptr : dst.get();
  if (format != PIXEL_FORMAT_RGBX) vantrel_test::ExportedConverterFor(format)(s, d, width, height);
}

// ApplyTransformation touches width*height*4 bytes for positive sizes whose
// byte count fits 32 bits and nothing otherwise; flips undo themselves.
void OpTransform(Reader& in) {
  const int width = in.Dim();
  const int height = in.Dim();
  const int flags = in.Flags();
  const uint8_t seed = in.Byte();
  uint64_t bytes = 0;
  if (width > 0 && height > 0) {
    bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    if (bytes > UINT32_MAX) bytes = 0;
  }
  if (bytes > kMaxBytes) return;
  Block frame(bytes, seed);
  const std::vector<uint8_t> original(frame.get(), frame.get() + frame.size);
  ApplyTransformation(frame.get(), width, height, static_cast<Transformation>(flags));
  ApplyTransformation(frame.get(), width, height, static_cast<Transformation>(flags));
  CHECK(frame.size == 0 || std::memcmp(original.data(), frame.get(), frame.size) == 0);
  if (seed & 1) ApplyTransformation(nullptr, width, height, static_cast<Transformation>(flags));
}

void OpCallback(Reader& in) {
  const uint8_t sub = in.Byte();
  switch (sub % 6) {
    case 0: registered = PlainCallback; break;
    case 1: registered = SelfRemovingCallback; break;
    case 2: registered = ThrowingCallback; break;
    case 3:
      UnregisterTextureUpdateCallback(sub, registered);
      registered = nullptr;
      return;
    case 4:
      // Unregistering a callback that is not registered changes nothing.
      UnregisterTextureUpdateCallback(sub, PlainCallback == registered ? ThrowingCallback
                                                                       : PlainCallback);
      return;
    default: {
      const int width = in.Dim(), height = in.Dim();
      callbackCalls = 0;
      NotifyTextureUpdate(width, height, sub & 0x40 ? 1 : 0);
      CHECK(callbackCalls == (registered != nullptr ? 1 : 0));
      if (registered != nullptr) CHECK(lastWidth == width && lastHeight == height);
      if (registered == SelfRemovingCallback) registered = nullptr;
      return;
    }
  }
  RegisterTextureUpdateCallback(sub, registered);
}

void OpAllocate(Reader& in) {
  const uint32_t size = in.Byte() & 1 ? in.U32() : in.Byte() * 4u;
  if (size > kMaxBytes) return;
  const bool resized = AllocateBuffersIfNeeded(size);
  CHECK(resized == (size != model.bufferSize));
  model.bufferSize = size;
  if (resized) {
    // An unwritten buffer of the new size is the front: nothing to lend.
    model.frameStored = false;
    model.uploadDue = true;
  }
}

// A second loan before the release gets 0 and leaves the outputs alone;
// with nothing lent, the loan is the newest frame.
void OpAcquire(Reader&) {
  const unsigned char* pixels = reinterpret_cast<const unsigned char*>(&loan);
  int width = -5, height = -5;
  unsigned long long sequence = 99;
  const int got = AcquireNewestFrame(&pixels, &width, &height, &sequence);
  if (loan.held || !model.frameStored) {
    CHECK(got == 0);
    CHECK(pixels == reinterpret_cast<const unsigned char*>(&loan));
    CHECK(width == -5 && height == -5 && sequence == 99);
    return;
  }
  CHECK(got == 1);
  CHECK(width == model.frameWidth && height == model.frameHeight);
  CHECK(sequence == acceptedFrames);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  CHECK(bytes == model.bufferSize);
  loan.held = true;
  loan.pixels = pixels;
  loan.width = width;
  loan.height = height;
  loan.sequence = sequence;
  loan.copy.assign(pixels, pixels + bytes);  // reads every lent byte
}

void OpRelease(Reader&) {
  if (loan.held && !loan.copy.empty()) {
    CHECK(std::memcmp(loan.pixels, loan.copy.data(), loan.copy.size()) == 0);
  }
  ReleaseNewestFrame();
  loan = Loan{};
}

// The JNI entry point with a stand-in environment: a direct buffer of
// `capacity` bytes (or a non-direct buffer: no address, capacity -1) and a
// Java-side length that may be negative or larger than the buffer.
void OpJni(Reader& in) {
  const int format = in.Format();
  const int width = in.Dim();
  const int height = in.Dim();
  const int flags = in.Flags();
  const uint8_t mode = in.Byte();
  const jint length = mode & 1 ? in.I32() : static_cast<jint>(in.Byte() | (in.Byte() << 8));
  const bool direct = (mode & 2) == 0;
  const uint64_t capacity = direct ? (mode & 4 ? in.U32() : (in.Byte() | (in.Byte() << 8))) : 0;
  if (capacity > kMaxBytes) return;
  Block buffer(capacity, mode);
  vantrel_test::FakeJniEnv jni;
  jobject javaBuffer = mode & 8 ? nullptr
                                : jni.Buffer(direct ? buffer.get() : nullptr,
                                             static_cast<jlong>(capacity));

  errorLines = 0;
  callbackCalls = 0;
  Java_com_vorlek_kavim_KavimManager_ProcessBuffer(jni.env(), nullptr, javaBuffer, width, height,
                                                   length, format, flags);
  if (javaBuffer == nullptr) {
    CHECK(errorLines == 0 && callbackCalls == 0);
    return;
  }
  // Accepted frames are at most `capacity` bytes of input, so their store
  // stays within the budget; track the size the same way ProcessBuffer does.
  const bool formatOk = static_cast<unsigned>(format) < static_cast<unsigned>(vantrel::kPixelFormatCount);
  const bool dimsOk = width >= 0 && height >= 0 &&
                      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <=
                          UINT32_MAX;
  const uint64_t usable = direct ? std::min<uint64_t>(length < 0 ? 0 : length, capacity) : 0;
  const bool accepted =
      direct && formatOk && dimsOk &&
      usable >= vantrel::InputBytesReached(static_cast<PixelFormats>(format), width, height);
  CHECK(errorLines == (accepted ? 0 : 1));
  CHECK(callbackCalls == (accepted && registered != nullptr ? 1 : 0));
  if (accepted) {
    FrameAccepted(width, height, uint64_t{static_cast<uint32_t>(width)} * height * 4);
    if (registered == SelfRemovingCallback) registered = nullptr;
  }
}


// --- Camera planes ------------------------------------------------------------
//
// ProcessYUVPlanes and ProcessRGBAPlane, directly or through their JNI
// entries, with strides, pixel strides, lengths, rotations and colour spaces
// drawn from friendly and hostile values. Every plane is a heap block of
// exactly the bytes its indexing reaches (whatever length is declared), so a
// read beyond the reach faults; accepted frames are read back and compared
// with a reference written from the pixel definitions.

// Rotations: the four, then neighbours and any 32-bit value.
int Rotation(Reader& in) {
  static const int kRotations[] = {0, 90, 180, 270, -90, 45, 360, 1};
  const uint8_t b = in.Byte();
  return b == 0xff ? in.I32() : kRotations[b % 8];
}

// A stride from a minimum: the minimum plus a little padding most often,
// then one below it, zero, negative, huge, or any 32-bit value.
int Stride(Reader& in, int64_t minimum) {
  const uint8_t b = in.Byte();
  const int64_t clampedMin = std::min<int64_t>(std::max<int64_t>(minimum, INT32_MIN), INT32_MAX);
  switch (b >> 5) {
    case 0:
    case 1:
    case 2:
    case 3: return static_cast<int>(std::min<int64_t>(clampedMin + (b & 0x1f), INT32_MAX));
    case 4: return static_cast<int>(std::max<int64_t>(clampedMin - 1 - (b & 0x1f), INT32_MIN));
    case 5: return (b & 1) ? 0 : -static_cast<int>(b & 0x1f) - 1;
    case 6: return INT32_MAX - (b & 0x1f);
    default: return in.I32();
  }
}

// A declared length from the bytes needed (see OpProcessBuffer's modes).
// Unlike lengthMode, every mode reads the same bytes whatever `needed` is,
// so an input decodes the same way for any frame.
uint32_t Length(Reader& in, uint64_t needed) {
  const uint8_t mode = in.Byte();
  uint64_t length;
  switch (mode % 6) {
    case 0: length = needed; break;
    case 1: {
      const uint8_t shortBy = in.Byte();
      length = needed > 0 ? needed - 1 - std::min<uint64_t>(needed - 1, shortBy) : 0;
      break;
    }
    case 2: length = needed + in.Byte(); break;
    case 3: length = 0; break;
    case 4: length = in.U32(); break;
    default: length = UINT32_MAX; break;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
}

// How a plane reaches the JNI entry: null, non-direct, or direct with its
// declared length as capacity.
jobject JavaPlane(vantrel_test::FakeJniEnv* jni, uint8_t how, const uint8_t* data,
                  uint32_t length) {
  if (how % 8 == 0) return nullptr;
  if (how % 8 == 1) return jni->Buffer(nullptr, -1);
  return jni->Buffer(const_cast<uint8_t*>(data), static_cast<jlong>(length));
}

// A camera entry's outcome: the delivery checked at the turned size and,
// when asked, the stored frame against the turned reference.
void CheckCameraFrame(bool accepted, bool verify, int width, int height, int rotation, int flags,
                      const std::function<void(int i, int j, uint8_t* out)>& pixel) {
  int ow, oh;
  vantrel_test::RefTurnedSize(width, height, rotation, &ow, &oh);
  CheckDelivery(accepted, ow, oh);
  if (!accepted || !verify) return;
  const std::vector<uint8_t> want =
      vantrel_test::RefTurnedFrame(width, height, rotation, flags, pixel);
  std::vector<uint8_t> got;
  if (UploadedFrame(ow, oh, &got)) CHECK(got == want);
}

void OpYuvPlanes(Reader& in) {
  const int width = in.Dim(), height = in.Dim();
  const int rotation = Rotation(in), flags = in.Flags();
  const uint8_t csByte = in.Byte();
  const int colorSpace = csByte == 0xff ? in.I32() : csByte % 6 - 1;
  // Chroma: 0 planar, 1 one block U first, 2 one block V first, 3 apart.
  const uint8_t layout = in.Byte();
  const int chroma = layout % 4;
  const int pixelStride = (layout & 0x80) ? Stride(in, 1) : (chroma == 0 ? 1 : 2 + (layout >> 4 & 3));
  const bool viaJni = (layout & 0x40) != 0;
  const int64_t cw = (static_cast<int64_t>(width) + 1) / 2, ch = (static_cast<int64_t>(height) + 1) / 2;
  const int yRowStride = Stride(in, width);
  const int uvRowStride = Stride(in, (cw - 1) * pixelStride + 1);
  const uint8_t nulls = in.Byte();
  const uint8_t seed = in.Byte();

  const bool sizeOk = width >= 1 && height >= 1 &&
                      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <= UINT32_MAX;
  const bool rotationOk = rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
  const bool stridesOk = yRowStride >= width && pixelStride >= 1 &&
                         uvRowStride >= (cw - 1) * pixelStride + 1;
  const uint64_t yNeeded =
      sizeOk && stridesOk ? static_cast<uint64_t>((height - 1) * int64_t{yRowStride} + width) : 0;
  const uint64_t uvNeeded =
      sizeOk && stridesOk ? static_cast<uint64_t>((ch - 1) * uvRowStride + (cw - 1) * pixelStride + 1) : 0;
  const uint32_t yLength = Length(in, yNeeded), uLength = Length(in, uvNeeded),
                 vLength = Length(in, uvNeeded);
  const bool accepted0 = sizeOk && rotationOk && colorSpace >= 0 && colorSpace <= 3 && stridesOk &&
                         yLength >= yNeeded && uLength >= uvNeeded && vLength >= uvNeeded;
  const uint64_t frameBytes = sizeOk ? uint64_t{static_cast<uint32_t>(width)} * height * 4 : 0;
  if (accepted0 && (frameBytes > kMaxBytes || yNeeded > kMaxBytes || uvNeeded > kMaxBytes)) return;

  // Blocks of exactly the reach (small stand-ins for refused frames).
  auto reach = [&](uint64_t needed, uint32_t length) {
    return accepted0 ? needed : std::min<uint64_t>({needed, length, 64});
  };
  Block yBlock(reach(yNeeded, yLength), seed);
  const uint64_t uvBytes = std::max(reach(uvNeeded, uLength), reach(uvNeeded, vLength));
  Block uBlock(chroma == 3 || chroma == 0 ? uvBytes : uvBytes + 1, seed + 1);
  Block vBlock(chroma == 3 || chroma == 0 ? uvBytes : 0, seed + 2);
  const uint8_t* u = uBlock.get();
  const uint8_t* v = vBlock.get();
  if (chroma == 1) v = u + 1;
  if (chroma == 2) v = u, u = v + 1;
  const uint8_t* y = yBlock.get();
  if (!viaJni) {
    if (nulls & 1) y = nullptr;
    if (nulls & 2) u = nullptr;
    if (nulls & 4) v = nullptr;
  }
  bool accepted = accepted0 && (viaJni || (nulls & 7) == 0);

  errorLines = 0;
  callbackCalls = 0;
  if (viaJni) {
    vantrel_test::FakeJniEnv jni;
    const uint8_t how[3] = {nulls, static_cast<uint8_t>(nulls >> 3),
                            static_cast<uint8_t>(nulls >> 6 | (nulls & 1) << 2)};
    const jobject jy = JavaPlane(&jni, how[0], y, yLength);
    const jobject ju = JavaPlane(&jni, how[1], u, uLength);
    const jobject jv = JavaPlane(&jni, how[2], v, vLength);
    for (uint8_t b : how) accepted = accepted && b % 8 > 1;
    Java_com_vorlek_kavim_KavimManager_ProcessImagePlanes(jni.env(), nullptr, jy, ju, jv,
                                                          yRowStride, uvRowStride, pixelStride,
                                                          width, height, rotation, flags,
                                                          colorSpace);
  } else {
    ProcessYUVPlanes(y, yLength, yRowStride, u, uLength, v, vLength, uvRowStride, pixelStride,
                     width, height, rotation, flags, colorSpace);
  }
  CheckCameraFrame(accepted, (seed & 1) != 0, width, height, rotation, flags,
                   [&](int i, int j, uint8_t* out) {
    const size_t ci =
        static_cast<size_t>(i / 2) * uvRowStride + static_cast<size_t>(j / 2) * pixelStride;
    vantrel_test::RefYuvPixelIn(colorSpace, y[static_cast<size_t>(i) * yRowStride + j], u[ci],
                                v[ci], out);
  });
}

void OpRgbaPlane(Reader& in) {
  const int width = in.Dim(), height = in.Dim();
  const int rotation = Rotation(in), flags = in.Flags();
  const uint8_t mode = in.Byte();
  const bool viaJni = (mode & 0x40) != 0;
  const int rowStride = Stride(in, int64_t{width} * 4);
  const uint8_t seed = in.Byte();
  const bool sizeOk = width >= 1 && height >= 1 &&
                      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <= UINT32_MAX;
  const bool rotationOk = rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
  const bool strideOk = rowStride >= int64_t{width} * 4;
  const uint64_t needed =
      sizeOk && strideOk
          ? static_cast<uint64_t>((height - 1) * int64_t{rowStride} + int64_t{width} * 4)
          : 0;
  const uint32_t length = Length(in, needed);
  const bool accepted0 = sizeOk && rotationOk && strideOk && length >= needed;
  const uint64_t frameBytes = sizeOk ? uint64_t{static_cast<uint32_t>(width)} * height * 4 : 0;
  if (accepted0 && (frameBytes > kMaxBytes || needed > kMaxBytes)) return;
  Block block(accepted0 ? needed : std::min<uint64_t>({needed, length, 64}), seed);
  const uint8_t* rgba = (mode & 1) && !viaJni ? nullptr : block.get();
  bool accepted = accepted0 && rgba != nullptr;

  errorLines = 0;
  callbackCalls = 0;
  if (viaJni) {
    vantrel_test::FakeJniEnv jni;
    const jobject j = JavaPlane(&jni, mode, block.get(), length);
    accepted = accepted && mode % 8 > 1;
    Java_com_vorlek_kavim_KavimManager_ProcessRGBAPlane(jni.env(), nullptr, j, rowStride, width,
                                                        height, rotation, flags);
  } else {
    ProcessRGBAPlane(rgba, length, rowStride, width, height, rotation, flags);
  }
  CheckCameraFrame(accepted, (seed & 1) != 0, width, height, rotation, flags,
                   [&](int i, int j, uint8_t* out) {
    std::memcpy(out, rgba + static_cast<size_t>(i) * rowStride + 4 * static_cast<size_t>(j), 4);
  });
}

// ProcessPackedYUV422, directly or through its JNI entry: layouts, strides,
// lengths, rotations and colour spaces friendly and hostile, odd widths. The
// frame is a block of exactly its reach (the last row 2*width bytes).
void OpPacked422(Reader& in) {
  const int width = in.Dim(), height = in.Dim();
  const int rotation = Rotation(in), flags = in.Flags();
  const uint8_t csByte = in.Byte();
  const int colorSpace = csByte == 0xff ? in.I32() : csByte % 6 - 1;
  const uint8_t layoutByte = in.Byte();
  const int layout = layoutByte == 0xff ? in.I32() : layoutByte % 4 - 1;
  const uint8_t mode = in.Byte();
  const bool viaJni = (mode & 0x40) != 0;
  const int64_t rowBytes = int64_t{width} * 2;
  const int rowStride = Stride(in, rowBytes);
  const uint8_t seed = in.Byte();
  const bool sizeOk = width >= 1 && height >= 1 &&
                      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <= UINT32_MAX;
  const bool rotationOk = rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
  const bool strideOk = rowStride >= rowBytes;
  const uint64_t needed =
      sizeOk && strideOk ? static_cast<uint64_t>((height - 1) * int64_t{rowStride} + rowBytes) : 0;
  const uint32_t length = Length(in, needed);
  const bool accepted0 = sizeOk && width % 2 == 0 && strideOk && length >= needed &&
                         (layout == VANTREL_YUYV || layout == VANTREL_UYVY) && rotationOk &&
                         colorSpace >= 0 && colorSpace <= 3;
  const uint64_t frameBytes = sizeOk ? uint64_t{static_cast<uint32_t>(width)} * height * 4 : 0;
  if (accepted0 && (frameBytes > kMaxBytes || needed > kMaxBytes)) return;
  Block block(accepted0 ? needed : std::min<uint64_t>({needed, length, 64}), seed);
  const uint8_t* data = (mode & 1) && !viaJni ? nullptr : block.get();
  bool accepted = accepted0 && data != nullptr;

  errorLines = 0;
  callbackCalls = 0;
  if (viaJni) {
    vantrel_test::FakeJniEnv jni;
    const jobject j = JavaPlane(&jni, mode, block.get(), length);
    accepted = accepted && mode % 8 > 1;
    Java_com_vorlek_kavim_KavimManager_ProcessPackedYUV422(jni.env(), nullptr, j, rowStride,
                                                           width, height, layout, rotation,
                                                           flags, colorSpace);
  } else {
    ProcessPackedYUV422(data, length, rowStride, width, height, layout, rotation, flags,
                        colorSpace);
  }
  CheckCameraFrame(accepted, (seed & 1) != 0, width, height, rotation, flags,
                   [&](int i, int j, uint8_t* out) {
    const uint8_t* p = data + static_cast<size_t>(i) * rowStride + 4 * static_cast<size_t>(j / 2);
    const int odd = j % 2;
    if (layout == VANTREL_YUYV) {
      vantrel_test::RefYuvPixelIn(colorSpace, p[2 * odd], p[1], p[3], out);
    } else {
      vantrel_test::RefYuvPixelIn(colorSpace, p[1 + 2 * odd], p[0], p[2], out);
    }
  });
}

}  // namespace

// --- Interposers (take precedence over liblog's and libGLESv2's) -------------

// Formats every line, so an argument that does not match its conversion
// (a bad %s pointer) faults here.
extern "C" int __android_log_print(int prio, const char*, const char* fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  if (prio == ANDROID_LOG_ERROR) ++errorLines;
  return 1;
}

// A current context that answers only the texture binding, which the host
// leaves at 0: binds of the frame's texture are counted, the library's
// rebinding of 0 afterwards is not.
GLuint boundTexture = 0;
extern "C" GL_APICALL void GL_APIENTRY glBindTexture(GLenum, GLuint name) {
  boundTexture = name;
  if (name != 0) ++binds;
}
extern "C" GL_APICALL const GLubyte* GL_APIENTRY glGetString(GLenum) { return nullptr; }
extern "C" GL_APICALL void GL_APIENTRY glGetIntegerv(GLenum name, GLint* data) {
  if (name == GL_TEXTURE_BINDING_2D) *data = static_cast<GLint>(boundTexture);
}
extern "C" GL_APICALL void GL_APIENTRY glPixelStorei(GLenum, GLint) {}
extern "C" GL_APICALL void GL_APIENTRY glBindBuffer(GLenum, GLuint) {}

// Reads every byte it is given, as the driver would: a short buffer faults.
extern "C" GL_APICALL void GL_APIENTRY glTexSubImage2D(GLenum, GLint, GLint, GLint,
                                                       GLsizei width, GLsizei height, GLenum,
                                                       GLenum, const void* pixels) {
  Upload u;
  u.width = width;
  u.height = height;
  if (width > 0 && height > 0) {
    CHECK(pixels != nullptr);
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    const auto* p = static_cast<const uint8_t*>(pixels);
    if (n <= kMaxBytes) {
      u.pixels.assign(p, p + n);
    } else {
      // Larger than any frame the fuzzer stores: touch it all anyway, so the
      // first byte past the real buffer faults.
      volatile uint8_t sink = 0;
      for (uint64_t i = 0; i < n; ++i) sink = sink + p[i];
    }
  }
  uploads.push_back(std::move(u));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetState();
  Reader in(data, size);
  for (int ops = 0; ops < 64 && !in.empty(); ++ops) {
    const uint8_t op = in.Byte();
    // 08 to 0c came later; every byte from 0d keeps its meaning.
    switch (op < 13 ? op : op % 8) {
      case 0: OpProcessBuffer(in); break;
      case 1: OpSetTexture(in); break;
      case 2: OpRender(in); break;
      case 3: OpConverter(in); break;
      case 4: OpTransform(in); break;
      case 5: OpCallback(in); break;
      case 6: OpAllocate(in); break;
      case 7: OpJni(in); break;
      case 8: OpAcquire(in); break;
      case 9: OpRelease(in); break;
      case 10: OpYuvPlanes(in); break;
      case 11: OpRgbaPlane(in); break;
      default: OpPacked422(in); break;
    }
  }
  return 0;
}
