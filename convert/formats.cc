#include "convert/formats.h"

const char* PixelFormatToString(PixelFormats format) {
  const vantrel::PixelFormatInfo* info = vantrel::FindPixelFormat(format);
  return info != nullptr ? info->name : "Unknown PixelFormat";
}
