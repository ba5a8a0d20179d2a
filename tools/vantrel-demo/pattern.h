// The demo's synthetic camera: a moving test picture and its encoding in
// each input format the library takes.
#ifndef VANTREL_TOOLS_DEMO_PATTERN_H_
#define VANTREL_TOOLS_DEMO_PATTERN_H_

#include <cstdint>
#include <vector>

#include "Vantrel.h"

namespace vtool {

// Frame `index` of the picture as RGB (w*h*3): colour bars, a grey ramp
// that scrolls, a box that bounces across the bars, a red corner marker at
// the top left, and "<label> #index" at the bottom left, so that mirroring
// shows and each picture names the input it was sent as. width and height
// must be even.
void DrawPattern(std::vector<uint8_t>* rgb, int width, int height, int index, const char* label);

// The same picture laid out as `format` input (BT.601 limited-range YUV for
// the 4:2:0 formats, full-range luma for grey).
void EncodeFrame(PixelFormats format, const std::vector<uint8_t>& rgb, int width, int height,
                 std::vector<uint8_t>* out);

}  // namespace vtool

#endif  // VANTREL_TOOLS_DEMO_PATTERN_H_
