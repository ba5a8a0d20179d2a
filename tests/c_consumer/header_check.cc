// Both headers compile as C++17 with every warning an error, the C++-linkage
// entries included.
#include "Vantrel_vulkan.h"
#include "Vantrel.h"

int VantrelHeaderCheckCxx() {
  static_assert(sizeof(PixelFormats) == sizeof(int), "a fixed underlying type");
  return PixelFormatToString(PIXEL_FORMAT_RGB) != nullptr ? 1 : 0;
}
