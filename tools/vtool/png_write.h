// PNG output for the tools (libpng).
#ifndef VANTREL_TOOLS_VTOOL_PNG_WRITE_H_
#define VANTREL_TOOLS_VTOOL_PNG_WRITE_H_

#include <cstdint>
#include <string>

namespace vtool {

// Writes an 8-bit RGB image (width*height*3 bytes, top row first). On
// failure returns false with a message naming the path and the reason.
bool WritePngRgb(const std::string& path, const uint8_t* rgb, int width, int height,
                 std::string* error);

}  // namespace vtool

#endif  // VANTREL_TOOLS_VTOOL_PNG_WRITE_H_
