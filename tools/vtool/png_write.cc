#include "vtool/png_write.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vtool {
namespace {

// libpng reports errors through a longjmp; the message is kept for the
// caller.
struct ErrorSink {
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  sink->message = message ? message : "libpng error";
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Kept apart so that no local of the caller lives across the setjmp.
bool Encode(png_structp png, png_infop info, FILE* file, png_const_bytep* rows, int width,
            int height) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_rows(png, const_cast<png_bytepp>(rows), static_cast<png_uint_32>(height));
  png_write_end(png, info);
  return true;
}

}  // namespace

bool PrepareOutput(const std::string& path, std::string* error) {
  if (path.size() < 5 || path.compare(path.size() - 4, 4, ".png") != 0) {
    *error = "the output '" + path + "' does not end in .png";
    return false;
  }
  for (size_t k = 1; k < path.size(); ++k) {
    if (path[k] != '/') continue;
    const std::string dir = path.substr(0, k);
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot create the directories for " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  const bool existed = access(path.c_str(), F_OK) == 0;
  FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(file);
  if (!existed) std::remove(path.c_str());
  return true;
}

bool WritePngRgb(const std::string& path, const uint8_t* rgb, int width, int height,
                 std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  ErrorSink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError,
                                            OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    *error = "cannot write " + path + ": out of memory";
    return false;
  }
  std::vector<png_const_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = rgb + static_cast<size_t>(y) * width * 3;
  bool ok = Encode(png, info, file, rows.data(), width, height);
  png_destroy_write_struct(&png, &info);
  // A full disk shows up only when the buffered data is flushed.
  if (std::fclose(file) != 0 && ok) {
    sink.message = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    *error = "cannot write " + path + ": " + sink.message;
    std::remove(path.c_str());
  }
  return ok;
}

}  // namespace vtool
