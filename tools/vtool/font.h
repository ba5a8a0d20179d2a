// A 5x7 bitmap font (upper case, digits, a little punctuation) for labels
// in the tools' images. Lower-case letters are drawn as upper case; other
// characters as a hollow box.
#ifndef VANTREL_TOOLS_VTOOL_FONT_H_
#define VANTREL_TOOLS_VTOOL_FONT_H_

#include <cstdint>
#include <string>

namespace vtool {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // one column of spacing

// An 8-bit RGB image, top row first.
struct Canvas {
  int width;
  int height;
  uint8_t* rgb;
};

// Width in pixels of `text` at `scale`.
int TextWidth(const std::string& text, int scale);

// Draws `text` with its top-left corner at (x, y); pixels outside the canvas
// are skipped.
void DrawText(Canvas canvas, int x, int y, const std::string& text, int scale, uint8_t r,
              uint8_t g, uint8_t b);

}  // namespace vtool

#endif  // VANTREL_TOOLS_VTOOL_FONT_H_
