// Sends one frame through the installed library and borrows it back; prints
// the file the library was loaded from, so the test can tell the installed
// copy from the build tree's.
#include <dlfcn.h>

#include <cstdio>
#include <vector>

#include "Vantrel.h"

int main() {
  const int w = 8, h = 4;
  std::vector<unsigned char> rgb(w * h * 3, 0);
  rgb[0] = 10, rgb[1] = 20, rgb[2] = 30;
  ProcessBuffer(rgb.data(), w, h, static_cast<unsigned>(rgb.size()), PIXEL_FORMAT_RGB,
                static_cast<Transformation>(0));
  const unsigned char* pixels = nullptr;
  int fw = 0, fh = 0;
  unsigned long long seq = 0;
  if (!AcquireNewestFrame(&pixels, &fw, &fh, &seq)) {
    std::printf("no frame\n");
    return 1;
  }
  const bool ok = fw == w && fh == h && seq == 1 && pixels[0] == 10 && pixels[1] == 20 &&
                  pixels[2] == 30 && pixels[3] == 255;
  ReleaseNewestFrame();
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&AcquireNewestFrame), &info);
  std::printf("%s %s frame %dx%d #%llu from %s\n", ok ? "ok" : "FAIL",
              PixelFormatToString(PIXEL_FORMAT_RGB), fw, fh, seq,
              info.dli_fname ? info.dli_fname : "?");
  return ok ? 0 : 1;
}
