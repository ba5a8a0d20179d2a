// vantrel-convert: turns a raw frame dump into a PNG with the library's own
// converters and orientation, to look at what a camera really delivered.
//
// It calls the library's conversion code directly rather than going through
// the frame store and a texture: no GL context is needed, and the pixels are
// the ones the entries store for the same input. 4:2:0 dumps go through the
// camera planes' code (colour space, rotation and flags in one pass, as
// ProcessYUVPlanes runs it), packed 4:2:2 dumps through ProcessPackedYUV422's;
// the others through the format's converter (the exported converter's) and
// then the camera planes' RGBA orientation, as ProcessRGBAPlane would.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Vantrel.h"
#include "vtool/args.h"
#include "vtool/png_write.h"
#include "convert/convert.h"
#include "convert/formats.h"
#include "convert/planes.h"
#include "transform/orientation.h"

namespace {

constexpr int kBadArgs = 2;
constexpr int kFailed = 1;

// Names besides each format's own (its table name in lower case, without
// the PIXEL_FORMAT_ prefix).
struct FormatAlias {
  const char* name;
  PixelFormats format;
};
const FormatAlias kFormatAliases[] = {
    {"grey", PIXEL_FORMAT_RAW}, {"gray", PIXEL_FORMAT_RAW}, {"i420", PIXEL_FORMAT_YUV}};

std::string OwnName(const vantrel::PixelFormatInfo& f) {
  // Skips the prefix by moving the pointer, without checking that it is there, so each name in the
  // table must start with PIXEL_FORMAT_. PIXEL_FORMAT_YUV becomes yuv.
  std::string name = f.name + std::strlen("PIXEL_FORMAT_");
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Tries the table's own names first, then the aliases, which lead back to a table entry through
// the enum value: grey gives the entry of PIXEL_FORMAT_RAW. The match is exact and case-sensitive,
// and null means that no name fits.
const vantrel::PixelFormatInfo* FindFormat(const std::string& name) {
  for (const vantrel::PixelFormatInfo& f : vantrel::kPixelFormatTable) {
    if (name == OwnName(f)) return &f;
  }
  for (const FormatAlias& a : kFormatAliases) {
    if (name == a.name) return vantrel::FindPixelFormat(a.format);
  }
  return nullptr;
}

// Packed 4:2:2 is no PixelFormats value; its dumps carry a layout instead.
constexpr int kNotPacked = -1;
struct PackedName {
  const char* name;
  int layout;
};
const PackedName kPackedNames[] = {{"yuyv", VANTREL_YUYV}, {"uyvy", VANTREL_UYVY}};

void Usage(FILE* out) {
  std::fprintf(out,
      "usage: vantrel-convert --format FORMAT --size WxH [--stride N] [--uv-stride N]\n"
      "                       [--flip h|v|hv] [--rotate DEG] [--color-space SPACE]\n"
      "                       [--frame N] IN OUT.png\n"
      "       vantrel-convert --version\n"
      "\n"
      "Converts one frame of the raw dump IN with libVantrel's converters, mirrors it\n"
      "as the library would, and writes it to OUT.png (RGB; the fourth byte of rgbx\n"
      "input is dropped).\n"
      "\n"
      "  --format   raw (or grey), yuv (or i420), nv12, nv21, rgb, rgb565, rgbx, and\n"
      "             packed 4:2:2 yuyv (Y0 U Y1 V) or uyvy (U Y0 V Y1), rows of 2*width\n"
      "  --size     frame size in pixels; even width and height for yuv, nv12, nv21,\n"
      "             even width for yuyv, uyvy\n"
      "  --flip     h = FLIP_HORIZONTAL (8), v = FLIP_VERTICAL (16), hv = both (24);\n"
      "             applied after the rotation\n"
      "  --rotate   0, 90, 180 or 270 degrees clockwise (default 0); 90 and 270 give a\n"
      "             HxW picture\n"
      "  --color-space  for yuv, nv12, nv21, yuyv, uyvy: bt601 (limited range, the\n"
      "             default), bt601-full (or jfif: camera YUV_420_888 frames), bt709\n"
      "             (limited range), bt709-full\n"
      "  --stride   bytes from one row to the next (a padded camera or decoder\n"
      "             buffer): the Y rows of yuv, nv12, nv21, the rows of the others\n"
      "             (default: no padding)\n"
      "  --uv-stride  bytes from one chroma row to the next: of each of the U and V\n"
      "             planes for yuv (default stride/2), of the interleaved plane for\n"
      "             nv12, nv21 (default stride). A frame of the dump is its Y rows,\n"
      "             then its chroma rows, every row stride bytes long\n"
      "  --frame    which frame of a multi-frame dump, from 0 (default 0)\n"
      "\n"
      "Exit status: 0 written, 1 input or output failed, 2 bad arguments.\n");
}

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "vantrel-convert: %s\n", message.c_str());
  return status;
}

// Filled by ParseArgs and only read afterwards. When ParseArgs has returned 0, width and height
// are above 0 with at most 1 GiB of RGBA, quarterTurns is 0 to 3, and stride is at least the bytes
// of one row; ReadFrame and Convert rely on this and do not check it again.
struct Options {
  PixelFormats format = PIXEL_FORMAT_RAW;
  // Has to be looked at before format: for packed 4:2:2, format is only a filler.
  int packedLayout = kNotPacked;
  std::string formatName;
  int width = 0, height = 0;
  int flags = 0;
  int quarterTurns = 0;
  int colorSpace = VANTREL_BT601_LIMITED;
  // Bytes between rows: of Y (or the only plane), and of chroma.
  int stride = 0, uvStride = 0;
  long long frameIndex = 0;
  std::string inPath, outPath;
};

// 0 = go on, -1 = help or version printed, otherwise the exit status (after a message).
int ParseArgs(int argc, char** argv, Options* o) {
  // The loop only collects text; values are checked after it, so the options may come in any order
  // although the stride limits depend on the format and size. A repeated option keeps its last
  // value. Rotation and frame start as "0" and run through the same parsing as given values.
  std::string formatArg, sizeArg, flipArg, frameArg = "0", rotateArg = "0", spaceArg;
  std::string strideArg, uvStrideArg;
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    // Takes the next argument as the value, even one that starts with a dash, and moves k past it
    // so that the loop does not take it for a file. With nothing left it returns false, and the
    // check at the end of the loop reports the option.
    auto value = [&](std::string* out) {
      if (k + 1 >= argc) return false;
      *out = argv[++k];
      return true;
    };
    bool ok = true;
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return -1;
    } else if (a == "--version") {
      std::printf("vantrel-convert %s\n", VANTREL_VERSION);
      return -1;
    } else if (a == "--format") {
      ok = value(&formatArg);
    } else if (a == "--size") {
      ok = value(&sizeArg);
    } else if (a == "--flip") {
      ok = value(&flipArg);
    } else if (a == "--frame") {
      ok = value(&frameArg);
    } else if (a == "--rotate") {
      ok = value(&rotateArg);
    } else if (a == "--color-space") {
      ok = value(&spaceArg);
    } else if (a == "--stride") {
      ok = value(&strideArg);
    } else if (a == "--uv-stride") {
      ok = value(&uvStrideArg);
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail(kBadArgs, "unknown option '" + a + "' (see --help)");
    } else {
      files.push_back(a);
    }
    if (!ok) return Fail(kBadArgs, "option '" + a + "' needs a value");
  }
  if (formatArg.empty()) return Fail(kBadArgs, "missing --format (see --help)");
  if (sizeArg.empty()) return Fail(kBadArgs, "missing --size (see --help)");
  if (files.size() < 2) {
    return Fail(kBadArgs, files.empty() ? "missing the input file and OUT.png (see --help)"
                                        : "missing the output file OUT.png (see --help)");
  }
  if (files.size() > 2) {
    return Fail(kBadArgs, "one input file and one OUT.png, not " + std::to_string(files.size()) +
                              " files");
  }
  const std::string& out = files[1];
  if (out.size() < 5 || out.compare(out.size() - 4, 4, ".png") != 0) {
    return Fail(kBadArgs, "the output '" + out + "' does not end in .png");
  }

  int packedLayout = kNotPacked;
  for (const PackedName& n : kPackedNames) {
    if (formatArg == n.name) packedLayout = n.layout;
  }
  // Stays null for a packed name. Once the next check has passed, null can only mean packed 4:2:2,
  // and the code below tests for that before it uses the pointer.
  const vantrel::PixelFormatInfo* format =
      packedLayout == kNotPacked ? FindFormat(formatArg) : nullptr;
  if (format == nullptr && packedLayout == kNotPacked) {
    return Fail(kBadArgs, "unknown format '" + formatArg +
                              "' (raw, grey, yuv, i420, nv12, nv21, rgb, rgb565, rgbx, yuyv, "
                              "uyvy)");
  }
  o->format = format != nullptr ? format->format : PIXEL_FORMAT_RAW;
  o->packedLayout = packedLayout;
  o->formatName = formatArg;
  if (!vtool::ParseSize(sizeArg.c_str(), &o->width, &o->height)) {
    return Fail(kBadArgs, "bad size '" + sizeArg + "': expected WIDTHxHEIGHT, both above 0");
  }
  const bool chroma420 = format != nullptr && format->chroma != vantrel::FormatChroma::kNone;
  const bool packed422 = o->packedLayout != kNotPacked;
  if (chroma420 && ((o->width & 1) || (o->height & 1))) {
    return Fail(kBadArgs, "bad size '" + sizeArg + "': " + formatArg +
                              " needs an even width and height");
  }
  if (packed422 && (o->width & 1)) {
    return Fail(kBadArgs, "bad size '" + sizeArg + "': " + formatArg + " needs an even width");
  }
  // Computed in 64 bits: 40000x40000 needs 6,400,000,000 bytes, more than 32 bits hold.
  // 16384x16384 is exactly 1 GiB and passes. The limit also keeps 2 * width further down from
  // overflowing an int, so it has to stay before that.
  if (uint64_t{4} * static_cast<uint64_t>(o->width) * o->height > (uint64_t{1} << 30)) {
    return Fail(kBadArgs, "bad size '" + sizeArg + "': frames above 1 GiB of RGBA are refused");
  }
  if (flipArg == "h") {
    o->flags = FLIP_HORIZONTAL;
  } else if (flipArg == "v") {
    o->flags = FLIP_VERTICAL;
  } else if (flipArg == "hv" || flipArg == "vh") {
    o->flags = FLIP_HORIZONTAL | FLIP_VERTICAL;
  } else if (!flipArg.empty() && flipArg != "none") {
    return Fail(kBadArgs, "bad flip '" + flipArg + "': expected h, v or hv");
  }
  // -1 marks no match. The text is compared, not a number, so 90 gives one quarter turn while 090
  // or 450 is refused.
  o->quarterTurns = -1;
  for (int t = 0; t < 4; ++t) {
    if (rotateArg == std::to_string(90 * t)) o->quarterTurns = t;
  }
  if (o->quarterTurns < 0) {
    return Fail(kBadArgs, "bad rotation '" + rotateArg + "': expected 0, 90, 180 or 270");
  }
  if (spaceArg == "bt601-full" || spaceArg == "jfif") {
    o->colorSpace = VANTREL_BT601_FULL;
  } else if (spaceArg == "bt709") {
    o->colorSpace = VANTREL_BT709_LIMITED;
  } else if (spaceArg == "bt709-full") {
    o->colorSpace = VANTREL_BT709_FULL;
  } else if (!spaceArg.empty() && spaceArg != "bt601") {
    return Fail(kBadArgs, "bad colour space '" + spaceArg +
                              "': expected bt601, bt601-full, jfif, bt709 or bt709-full");
  }
  if (!spaceArg.empty() && !chroma420 && !packed422) {
    return Fail(kBadArgs, "--color-space applies to yuv, nv12, nv21, yuyv and uyvy only");
  }
  // Rows: the format's bytes per row at least; 0 takes that.
  const int rowBytes = packed422 ? 2 * o->width
                       : chroma420 ? o->width
                                   : static_cast<int>(format->bytesReached(o->width, 1));
  auto parseStride = [](const std::string& arg, int minimum, int* out) {
    char* tail = nullptr;
    // strtoll stops at the first character it cannot use, so anything left at tail is junk. A
    // number too large for long long comes back as the largest one and fails the upper limit,
    // which also makes the cast to int exact. On failure out keeps its value.
    const long long v = std::strtoll(arg.c_str(), &tail, 10);
    if (arg.empty() || *tail != '\0' || v < minimum || v > (1 << 28)) return false;
    *out = static_cast<int>(v);
    return true;
  };
  o->stride = rowBytes;
  if (!strideArg.empty() && !parseStride(strideArg, rowBytes, &o->stride)) {
    return Fail(kBadArgs, "bad stride '" + strideArg + "': expected at least " +
                              std::to_string(rowBytes) + " for " + formatArg + " " + sizeArg);
  }
  const bool planar = chroma420 && format->chroma == vantrel::FormatChroma::kPlanar;
  const int uvRowBytes = planar ? o->width / 2 : o->width;
  // Derived from the final Y stride, so it has to follow the parsing of --stride. With stride 6, a
  // 4x4 yuv dump gets 3 for each chroma plane and nv21 gets 6 for its shared one.
  o->uvStride = planar ? o->stride / 2 : o->stride;
  if (o->uvStride < uvRowBytes) o->uvStride = uvRowBytes;
  if (!uvStrideArg.empty()) {
    if (!chroma420) return Fail(kBadArgs, "--uv-stride applies to yuv, nv12 and nv21 only");
    if (!parseStride(uvStrideArg, uvRowBytes, &o->uvStride)) {
      return Fail(kBadArgs, "bad chroma stride '" + uvStrideArg + "': expected at least " +
                                std::to_string(uvRowBytes) + " for " + formatArg + " " + sizeArg);
    }
  }
  char* end = nullptr;
  o->frameIndex = std::strtoll(frameArg.c_str(), &end, 10);
  if (*end != '\0' || o->frameIndex < 0) {
    return Fail(kBadArgs, "bad frame '" + frameArg + "': expected a number from 0");
  }
  o->inPath = files[0];
  o->outPath = files[1];
  return 0;
}

// Reads frame o.frameIndex of the dump; 0 or the exit status.
int ReadFrame(const Options& o, std::vector<uint8_t>* frame) {
  // Whole rows of stride bytes; sizes are even for the 4:2:0 formats.
  const vantrel::FormatChroma chroma =
      o.packedLayout != kNotPacked ? vantrel::FormatChroma::kNone
                                   : vantrel::FindPixelFormat(o.format)->chroma;
  // A planar dump has height / 2 rows of U and as many of V, so height rows in all; an interleaved
  // one has height / 2 rows holding both.
  const uint64_t chromaRows = chroma == vantrel::FormatChroma::kNone  ? 0
                              : chroma == vantrel::FormatChroma::kPlanar ? o.height
                                                                        : o.height / 2;
  // Padding counts in every row, the last one too: nv21 4x4 with stride 6 takes 6 * 4 + 2 * 6 = 36
  // bytes. Convert places its chroma planes by the same arithmetic, so the two have to change
  // together; otherwise it could read outside the buffer.
  const uint64_t frameBytes = uint64_t{static_cast<uint32_t>(o.stride)} * o.height +
                              chromaRows * static_cast<uint32_t>(o.uvStride);
  FILE* in = std::fopen(o.inPath.c_str(), "rb");
  if (in == nullptr) return Fail(kFailed, "cannot read " + o.inPath + ": " + std::strerror(errno));
  frame->resize(frameBytes);
  const uint64_t offset = frameBytes * static_cast<uint64_t>(o.frameIndex);
  // Seeking past the end is no error by itself; the short read that follows reveals it. So a
  // missing frame and a cut-off one end in the same message.
  const bool readOk = fseeko(in, static_cast<off_t>(offset), SEEK_SET) == 0 &&
                      std::fread(frame->data(), 1, frame->size(), in) == frame->size();
  fseeko(in, 0, SEEK_END);
  const long long fileBytes = static_cast<long long>(ftello(in));
  std::fclose(in);
  if (!readOk) {
    char msg[256];
    std::snprintf(msg, sizeof msg,
                  "%s holds %lld bytes; frame %lld of a %s %dx%d dump needs bytes %llu..%llu",
                  o.inPath.c_str(), fileBytes, o.frameIndex, o.formatName.c_str(), o.width,
                  o.height, static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(offset + frameBytes - 1));
    return Fail(kFailed, msg);
  }
  // Only a note, and the status stays 0, because frame 0 itself is complete. Twenty bytes with
  // 8-byte frames leave 4 over, a hint that the size or stride may be wrong.
  if (o.frameIndex == 0 && static_cast<uint64_t>(fileBytes) % frameBytes != 0) {
    std::fprintf(stderr, "vantrel-convert: note: %s is not a whole number of %llu-byte frames\n",
                 o.inPath.c_str(), static_cast<unsigned long long>(frameBytes));
  }
  return 0;
}

// The frame as the camera entries would store it; quarter turns swap
// width and height.
std::vector<uint8_t> Convert(const Options& o, const uint8_t* src, int* width, int* height) {
  const int w = o.width, h = o.height;
  // Rotation first, then the flags in the turned picture; for 90 and 270 degrees the other order
  // can give a different result. All three branches below pass on this one value.
  const vantrel::Orientation orientation =
      vantrel::Orientation::FromQuarterTurns(o.quarterTurns, o.flags);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  const size_t luma = static_cast<size_t>(o.stride) * h;
  // The quarter turn's tile, which the entries take from the store.
  struct alignas(64) Line {
    uint8_t bytes[64];
  };
  // A vector of the aligned struct starts on a 64-byte boundary, which a vector of bytes does not
  // promise. The division rounds down, so kFrameScratchBytes has to be a multiple of 64 to be
  // covered in full.
  std::vector<Line> scratch(vantrel::kFrameScratchBytes / sizeof(Line));
  const vantrel::FormatChroma chroma =
      o.packedLayout != kNotPacked ? vantrel::FormatChroma::kNone
                                   : vantrel::FindPixelFormat(o.format)->chroma;
  if (o.packedLayout != kNotPacked) {
    vantrel::ConvertPacked422({src, o.stride, w, h, o.packedLayout},
                              o.colorSpace, orientation, rgba.data(), scratch.data()->bytes);
  } else if (chroma != vantrel::FormatChroma::kNone) {
    // The dump's layouts as planes: I420's U and V planes of h/2 rows, or
    // one interleaved chroma plane of h/2 rows.
    const size_t chromaPlane = static_cast<size_t>(o.uvStride) * (h / 2);
    // Starts with the planar case, where the samples of a chroma plane are next to each other. For
    // 2x2 i420 with stride 4 and chroma stride 2, U begins at byte 8 and V at byte 10.
    vantrel::YuvPlanes planes{src,      src + luma, src + luma + chromaPlane, o.stride, o.uvStride,
                              1,        w,          h};
    if (chroma != vantrel::FormatChroma::kPlanar) {
      // Interleaved chroma: both pointers walk the same rows two bytes at a time, one byte apart.
      // For nv21 2x2 without padding, V starts at byte 4 and U at byte 5.
      const bool vFirst = chroma == vantrel::FormatChroma::kVU;
      planes.u = src + luma + (vFirst ? 1 : 0);
      planes.v = src + luma + (vFirst ? 0 : 1);
      planes.uvPixelStride = 2;
    }
    vantrel::ConvertYuvPlanes(planes, o.colorSpace, orientation, rgba.data(),
                              scratch.data()->bytes);
  } else {
    // Padded rows packed first: the converters take whole frames.
    const size_t rowBytes = vantrel::InputBytesReached(o.format, w, 1);
    std::vector<uint8_t> packed;
    // Rows without padding are used where they are. With rgb 1x2 and stride 4, the bytes 1 2 3 9 4
    // 5 6 9 become 1 2 3 4 5 6. packed is declared outside this block because src points into it
    // until the conversion is done.
    if (static_cast<size_t>(o.stride) != rowBytes) {
      packed.resize(rowBytes * h);
      for (int i = 0; i < h; ++i) {
        std::memcpy(&packed[rowBytes * i], src + static_cast<size_t>(o.stride) * i, rowBytes);
      }
      src = packed.data();
    }
    std::vector<uint8_t> upright(rgba.size());
    // Converts with a default Orientation and leaves the turning to CopyRgbaPlane; giving the real
    // one to both calls would apply it twice.
    vantrel::ConvertToRGBA(o.format, src, upright.data(), w, h, vantrel::Orientation());
    vantrel::CopyRgbaPlane({upright.data(), static_cast<ptrdiff_t>(w) * 4, w, h}, orientation,
                           rgba.data(), scratch.data()->bytes);
  }
  *width = orientation.transpose() ? h : w;
  *height = orientation.transpose() ? w : h;
  return rgba;
}

// RGBA to an RGB PNG (the fourth byte dropped).
int WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t k = 0, n = static_cast<size_t>(width) * height; k < n; ++k) {
    std::memcpy(&rgb[k * 3], &rgba[k * 4], 3);
  }
  std::string error;
  if (!vtool::WritePngRgb(path, rgb.data(), width, height, &error)) return Fail(kFailed, error);
  return 0;
}

}  // namespace

// Each step runs only when the one before succeeded, and the output path is first opened in the
// last one, so bad arguments or unreadable input leave OUT.png untouched.
int main(int argc, char** argv) {
  Options o;
  const int parsed = ParseArgs(argc, argv, &o);
  if (parsed != 0) return parsed < 0 ? 0 : parsed;
  std::vector<uint8_t> frame;
  if (const int status = ReadFrame(o, &frame)) return status;
  int width = 0, height = 0;
  const std::vector<uint8_t> rgba = Convert(o, frame.data(), &width, &height);
  return WritePng(o.outPath, rgba, width, height);
}
