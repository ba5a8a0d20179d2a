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

// Before the work whose result goes there: creates the path's missing
// directories and tries it for writing (a file that was not there is not
// left behind). False with a message naming the path when it does not end
// in .png or cannot be written.
bool PrepareOutput(const std::string& path, std::string* error);

}  // namespace vtool

#endif  // VANTREL_TOOLS_VTOOL_PNG_WRITE_H_
