// Runs the vantrel-convert executable: small dumps with known pixels must
// come out as those pixels, and each kind of bad input must fail with its
// message, its exit status and no output file.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What one run of the tool left behind. A status of -1 means that the pipe could not be opened or
// the command did not end by a normal exit; it equals none of the statuses the tests expect, which
// are 0, 1 and 2.
struct ToolRun {
  int status;
  std::string output;  // stdout and stderr together
};

ToolRun RunTool(const std::string& args) {
  // popen hands the line to a shell, so args is split at spaces like a typed command line; a case
  // can therefore keep several options in one string, and a path put into it must hold no space or
  // shell character. The redirection is needed because the tool prints its errors to stderr, while
  // popen's pipe carries only stdout.
  const std::string cmd = std::string(VANTREL_CONVERT_PATH) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ToolRun r{-1, ""};
  if (p == nullptr) return r;
  char buf[512];
  // Reads up to end of file before pclose is called: closing the pipe early could kill a tool that
  // is still writing, and its status would be lost.
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int raw = pclose(p);
  // The shell passes on the tool's own exit status, so 2 here is the tool's 2. A shell that cannot
  // find the executable ends with 127, which also fails the comparisons.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// RGB pixels of an 8-bit PNG, or empty.
Bytes ReadPng(const std::string& path, int* w, int* h) {
  // libpng's simplified API needs a zeroed struct with the version set before the first call. The
  // format is chosen after the header has been read and before the size macro is used: it makes
  // libpng deliver three bytes per pixel, so a 3x2 picture gives 18 bytes.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  Bytes out(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding, top row first. On failure w and h stay as the
  // caller set them, so the zeros of the test then show up as a size mismatch too.
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return out;
}

// Gives each test a new directory, removed again after it, so that tests running at the same time
// do not share in.bin and out.png. Within one test the cases of a table do share it, and the loops
// have to delete leftovers themselves.
class ConvertToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantrel-convert-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // A directory whose name ends in .png: it passes the tool's check of the file ending and fails
    // only when the tool tries to write there.
    ASSERT_EQ(mkdir((dir_ + "/folder.png").c_str(), 0755), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Write(const std::string& name, const Bytes& data) {
    const std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // EXPECT rather than ASSERT, because the fatal macros return without a value and do not
    // compile in a function that returns a string. The null test below then keeps the write from
    // using a file that was not opened.
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    }
    return path;
  }

  std::string dir_;
};

struct Good {
  const char* name;
  std::string options;
  // Must hold all the bytes of the chosen frame and of those before it, padding included. For 2x2
  // i420 with stride 4 and chroma stride 2 that is 2 * 4 bytes of Y and 2 * 2 of chroma, 12 in
  // all. The rgb565 case shows the byte order: 0x00 0xF8 is 0xF800, red field 31, which comes out
  // as 31 * 8 = 248.
  Bytes input;
  int width, height;
  Bytes rgb;  // expected output, top row first
};

// Each value becomes a pixel with equal red, green and blue: Grey({10, 200}) is 10, 10, 10, 200,
// 200, 200.
Bytes Grey(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.insert(out.end(), 3, static_cast<uint8_t>(v));
  return out;
}

// Y 128 with U 255 and V 128 gives (130, 81, 255); with the two chroma bytes
// read the other way round, (255, 27, 130). Y 16, 81, 145, 235 at neutral
// chroma give grey 0, 76, 150, 255.
const Good kGood[] = {
    {"rgb mirrored left-right", "--format rgb --size 3x2 --flip h",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 3, 2,
     {7, 8, 9, 4, 5, 6, 1, 2, 3, 16, 17, 18, 13, 14, 15, 10, 11, 12}},
    {"rgbx mirrored top-bottom, X dropped", "--format rgbx --size 2x2 --flip v",
     {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, 2, 2,
     {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
    {"rgb565 field order", "--format rgb565 --size 3x1",
     {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}, 3, 1, {248, 0, 0, 0, 252, 0, 0, 0, 248}},
    {"grey mirrored", "--format grey --size 2x1 --flip h", {10, 200}, 2, 1, Grey({200, 10})},
    {"raw, second frame of two", "--format raw --size 2x1 --frame 1", {1, 2, 30, 40}, 2, 1,
     Grey({30, 40})},
    {"nv21 mirrored both ways", "--format nv21 --size 2x2 --flip hv",
     {16, 235, 81, 145, 128, 128}, 2, 2, Grey({150, 76, 255, 0})},
    {"nv12 reads U first", "--format nv12 --size 2x2", {128, 128, 128, 128, 255, 128}, 2, 2,
     {130, 81, 255, 130, 81, 255, 130, 81, 255, 130, 81, 255}},
    {"nv21 reads V first", "--format nv21 --size 2x2", {128, 128, 128, 128, 255, 128}, 2, 2,
     {255, 27, 130, 255, 27, 130, 255, 27, 130, 255, 27, 130}},
    {"i420 planes", "--format i420 --size 2x2", {128, 128, 128, 128, 255, 128}, 2, 2,
     {130, 81, 255, 130, 81, 255, 130, 81, 255, 130, 81, 255}},
    {"yuv is i420", "--format yuv --size 2x2 --flip vh", {128, 128, 128, 128, 128, 255}, 2, 2,
     {255, 27, 130, 255, 27, 130, 255, 27, 130, 255, 27, 130}},
    // 3x2 RGB p0..p5 turned clockwise: rows p3 p0 / p4 p1 / p5 p2.
    {"rgb turned 90", "--format rgb --size 3x2 --rotate 90",
     {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}, 2, 3,
     {4, 4, 4, 1, 1, 1, 5, 5, 5, 2, 2, 2, 6, 6, 6, 3, 3, 3}},
    // Turned 270 (rows p2 p5 / p1 p4 / p0 p3), then mirrored top-bottom.
    {"rgbx turned 270 and mirrored", "--format rgbx --size 3x2 --rotate 270 --flip v",
     {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4, 0, 5, 5, 5, 0, 6, 6, 6, 0}, 2, 3,
     {1, 1, 1, 4, 4, 4, 2, 2, 2, 5, 5, 5, 3, 3, 3, 6, 6, 6}},
    // Full range: Y 16 and 235 stay 16 and 235; Y 128 with U 255 is
    // R = 128, G = (32768 - 88*127 + 128) >> 8 = 84, B = (32768 + 454*127 + 128) >> 8 -> 255.
    {"nv21 full range", "--format nv21 --size 2x2 --color-space jfif",
     {16, 235, 16, 235, 128, 128}, 2, 2, Grey({16, 235, 16, 235})},
    {"nv12 full range, U", "--format nv12 --size 2x2 --color-space bt601-full",
     {128, 128, 128, 128, 255, 128}, 2, 2,
     {128, 84, 255, 128, 84, 255, 128, 84, 255, 128, 84, 255}},
    // BT.709: Y 128 with V 255: R = (298*112 + 459*127 + 128) >> 8 = 358 -> 255,
    // G = (33376 - 136*127 + 128) >> 8 = 63, B = (33376 + 128) >> 8 = 130.
    {"i420 bt709 turned 180", "--format i420 --size 2x2 --color-space bt709 --rotate 180",
     {128, 128, 128, 128, 128, 255}, 2, 2,
     {255, 63, 130, 255, 63, 130, 255, 63, 130, 255, 63, 130}},
    {"nv21 turned 90", "--format nv21 --size 2x2 --rotate 90", {16, 81, 145, 235, 128, 128}, 2,
     2, Grey({150, 0, 255, 76})},
    // Packed 4:2:2: the same four bytes read as YUYV (Y 128, U 255, V 128)
    // and as UYVY (U 128, Y 255, V 128, Y 128), so a swapped order shows.
    {"yuyv byte order", "--format yuyv --size 2x1", {128, 255, 128, 128}, 2, 1,
     {130, 81, 255, 130, 81, 255}},
    {"uyvy byte order", "--format uyvy --size 2x1", {128, 255, 128, 128}, 2, 1, Grey({255, 130})},
    // Rows 0 255 / 76 150 turned clockwise: 76 0 / 150 255.
    {"yuyv rows turned 90", "--format yuyv --size 2x2 --rotate 90",
     {16, 128, 235, 128, 81, 128, 145, 128}, 2, 2, Grey({76, 0, 150, 255})},
    {"uyvy mirrored", "--format uyvy --size 4x1 --flip h",
     {128, 16, 128, 235, 128, 81, 128, 145}, 4, 1, Grey({150, 76, 255, 0})},
    // BT.709 full range, Y 128 with V 255: R = (32768 + 403*127 + 128) >> 8 -> 255,
    // G = (32768 - 120*127 + 128) >> 8 = 68, B = (32768 + 128) >> 8 = 128.
    {"yuyv bt709 full range", "--format yuyv --size 2x1 --color-space bt709-full",
     {128, 128, 128, 255}, 2, 1, {255, 68, 128, 255, 68, 128}},
    {"nv12 bt709 full range", "--format nv12 --size 2x2 --color-space bt709-full",
     {128, 128, 128, 128, 128, 255}, 2, 2,
     {255, 68, 128, 255, 68, 128, 255, 68, 128, 255, 68, 128}},
    // Padded rows (9 is padding): the pixels of the unpadded dumps above.
    {"nv12 padded rows", "--format nv12 --size 2x2 --color-space bt709-full --stride 3",
     {128, 128, 9, 128, 128, 9, 128, 255, 9}, 2, 2,
     {255, 68, 128, 255, 68, 128, 255, 68, 128, 255, 68, 128}},
    {"nv21 padded chroma only", "--format nv21 --size 2x2 --uv-stride 4",
     {128, 128, 128, 128, 128, 255, 9, 9}, 2, 2,
     {130, 81, 255, 130, 81, 255, 130, 81, 255, 130, 81, 255}},
    {"i420 padded planes", "--format yuv --size 2x2 --stride 4 --uv-stride 2",
     {235, 235, 9, 9, 16, 81, 9, 9, 128, 9, 128, 9}, 2, 2, Grey({255, 255, 0, 76})},
    {"yuyv padded rows", "--format yuyv --size 2x2 --stride 6",
     {16, 128, 235, 128, 9, 9, 81, 128, 145, 128, 9, 9}, 2, 2, Grey({0, 255, 76, 150})},
    {"rgb padded rows, mirrored", "--format rgb --size 1x2 --stride 4 --flip v",
     {1, 2, 3, 9, 4, 5, 6, 9}, 1, 2, {4, 5, 6, 1, 2, 3}},
};

TEST_F(ConvertToolTest, KnownDumpsGiveKnownPixels) {
  for (const Good& c : kGood) {
    SCOPED_TRACE(c.name);
    const std::string in = Write("in.bin", c.input);
    const std::string out = dir_ + "/out.png";
    // Without this, a run that wrote nothing could pass on the picture of the case before it.
    std::remove(out.c_str());
    const ToolRun r = RunTool(c.options + " " + in + " " + out);
    // A fatal check: after a failed run there is no picture to compare. It ends the whole loop, so
    // later cases are not run; the checks on size and pixels below are not fatal and let the loop
    // go on.
    ASSERT_EQ(r.status, 0) << r.output;
    int w = 0, h = 0;
    const Bytes got = ReadPng(out, &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(got, c.rgb);
  }
}

struct Bad {
  const char* name;
  std::string options;   // IN and OUT are replaced by paths
  // The count is chosen against what the frame needs. For nv21 4x4 with stride 6 that is 4 * 6
  // bytes of Y and 2 * 6 of chroma, 36, so 35 is one byte short and the message names the range
  // 0..35. In cases refused for their arguments the file is not read, and the count does not
  // matter.
  int inputBytes;        // written to IN; -1 = no input file
  int status;
  const char* message;   // expected in the tool's output
};

const Bad kBad[] = {
    {"unknown format", "--format bgr --size 2x2 IN OUT", 16, 2, "unknown format 'bgr'"},
    {"size without height", "--format raw --size 640 IN OUT", 16, 2, "bad size '640'"},
    {"zero width", "--format raw --size 0x480 IN OUT", 16, 2, "bad size '0x480'"},
    {"trailing junk in size", "--format raw --size 4x4px IN OUT", 16, 2, "bad size '4x4px'"},
    {"odd 4:2:0 size", "--format nv21 --size 3x2 IN OUT", 16, 2,
     "nv21 needs an even width and height"},
    {"huge size", "--format raw --size 40000x40000 IN OUT", 16, 2, "above 1 GiB"},
    {"short file", "--format nv21 --size 4x4 IN OUT", 23, 1,
     "holds 23 bytes; frame 0 of a nv21 4x4 dump needs bytes 0..23"},
    {"frame past the end", "--format raw --size 2x2 --frame 2 IN OUT", 8, 1, "holds 8 bytes"},
    {"missing input", "--format raw --size 2x2 IN OUT", -1, 1, "cannot read"},
    {"output in a missing directory", "--format raw --size 2x2 IN DIR/none/out.png", 4, 1,
     "cannot write"},
    {"output is a directory", "--format raw --size 2x2 IN DIR/folder.png", 4, 1, "cannot write"},
    {"output not a png", "--format raw --size 2x2 IN DIR/out.jpg", 4, 2,
     "the output '"},
    {"no format", "--size 2x2 IN OUT", 4, 2, "missing --format"},
    {"no size", "--format raw IN OUT", 4, 2, "missing --size"},
    {"no output", "--format raw --size 2x2 IN", 4, 2, "missing the output file"},
    {"stride below the row", "--format rgb --size 2x2 --stride 5 IN OUT", 12, 2,
     "bad stride '5': expected at least 6"},
    {"chroma stride for rgb", "--format rgb --size 2x2 --uv-stride 8 IN OUT", 12, 2,
     "--uv-stride applies to yuv, nv12 and nv21 only"},
    {"chroma stride below the row", "--format nv12 --size 4x2 --uv-stride 3 IN OUT", 12, 2,
     "bad chroma stride '3'"},
    {"short padded file", "--format nv21 --size 4x4 --stride 6 IN OUT", 35, 1,
     "holds 35 bytes; frame 0 of a nv21 4x4 dump needs bytes 0..35"},
    {"bad flip", "--format raw --size 2x2 --flip x IN OUT", 4, 2, "bad flip 'x'"},
    {"unknown option", "--format raw --size 2x2 --scale 2 IN OUT", 4, 2, "unknown option"},
    {"no files", "--format raw --size 2x2", 4, 2, "missing the input file and OUT.png"},
    {"bad rotation", "--format raw --size 2x2 --rotate 45 IN OUT", 4, 2, "bad rotation '45'"},
    {"bad colour space", "--format nv21 --size 2x2 --color-space srgb IN OUT", 6, 2,
     "bad colour space 'srgb'"},
    {"colour space of rgb", "--format rgb --size 2x2 --color-space jfif IN OUT", 12, 2,
     "applies to yuv, nv12, nv21, yuyv and uyvy only"},
    {"odd yuyv width", "--format yuyv --size 3x2 IN OUT", 12, 2, "yuyv needs an even width"},
    {"short uyvy file", "--format uyvy --size 4x2 IN OUT", 15, 1,
     "holds 15 bytes; frame 0 of a uyvy 4x2 dump needs bytes 0..15"},
    {"second yuyv frame missing", "--format yuyv --size 2x2 --frame 1 IN OUT", 8, 1,
     "holds 8 bytes"},
};

std::string Substitute(std::string s, const std::string& key, const std::string& value) {
  // The search starts again at the front after every replacement, so it ends only if value does
  // not contain key. Matching is case-sensitive: the lower-case out.png in DIR/none/out.png is
  // left alone when OUT is replaced.
  for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
  return s;
}

TEST_F(ConvertToolTest, BadInputFailsClearly) {
  for (const Bad& c : kBad) {
    SCOPED_TRACE(c.name);
    const std::string in = dir_ + "/in.bin";
    const std::string out = dir_ + "/out.png";
    // The missing-input case needs in.bin to be gone, and the check at the end of the loop needs
    // out.png not to be left from an earlier case.
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (c.inputBytes >= 0) Write("in.bin", Bytes(static_cast<size_t>(c.inputBytes), 7));
    std::string args = Substitute(c.options, "IN", in);
    args = Substitute(args, "OUT", out);
    args = Substitute(args, "DIR", dir_);
    const ToolRun r = RunTool(args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(Exists(out));
  }
}

TEST_F(ConvertToolTest, HelpExitsZero) {
  const ToolRun r = RunTool("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("--format"), std::string::npos);
}

// The version comes from project() in the top CMakeLists.txt, the one place
// it is written; anything else on the line would break scripts that read it.
TEST_F(ConvertToolTest, VersionIsTheProjectVersion) {
  const ToolRun r = RunTool("--version");
  EXPECT_EQ(r.status, 0);
  // Compares the whole output, newline included. As RunTool merges stderr into it, a stray warning
  // would fail the test too.
  EXPECT_EQ(r.output, std::string("vantrel-convert ") + VANTREL_VERSION + "\n");
}

}  // namespace
