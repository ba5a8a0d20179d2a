/*
 * Composes the sheet in one RGB byte buffer and hands it to the PNG writer. WriteContactSheet
 * first fixes the geometry, since the cell box, label height and row count decide the buffer's
 * size. It then goes through the cells in order, DrawCell writing the picture and DrawText the
 * labels over the same pixels, so later drawing covers earlier. Nothing touches the disk until the
 * whole sheet is drawn.
 */
#include "vantrel-demo/contact_sheet.h"

#include <algorithm>
#include <cstring>

#include "vtool/font.h"
#include "vtool/png_write.h"

namespace vtool {
namespace {

// Averages factor x factor source pixels into each RGB pixel, the frame
// centred in the cw x ch box at (x0, y0).
void DrawCell(const SheetCell& cell, int cw, int ch, uint8_t* sheet, int sheetW, int x0, int y0) {
  if (cell.rgba.empty()) {
    for (int y = 0; y < ch; ++y)
      std::memset(&sheet[(static_cast<size_t>(y0 + y) * sheetW + x0) * 3], 64,
                  static_cast<size_t>(cw) * 3);
    return;
  }
  // Both divisions round up, so the larger factor fits both sides: 480x640 in a 320x240 box gives
  // max(1, 2, 3) = 3, a 160x213 picture.
  const int factor = std::max({1, (cell.width + cw - 1) / cw, (cell.height + ch - 1) / ch});
  // Rounding down keeps every sampled block inside the source; leftover columns and rows at the
  // right and bottom are dropped.
  const int dw = cell.width / factor, dh = cell.height / factor;
  x0 += (cw - dw) / 2;
  y0 += (ch - dh) / 2;
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      uint8_t* d = &sheet[(static_cast<size_t>(y0 + y) * sheetW + x0 + x) * 3];
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy) {
          for (int dx = 0; dx < factor; ++dx) {
            sum +=
                cell.rgba[((static_cast<size_t>(y) * factor + dy) * cell.width + x * factor + dx) *
                              4 +
                          c];
          }
        }
        // Adding half the divisor rounds to nearest instead of down.
        d[c] = static_cast<uint8_t>((sum + factor * factor / 2) / (factor * factor));
      }
    }
  }
}

}  // namespace

bool WriteContactSheet(const SheetLayout& l, const std::vector<SheetCell>& cells,
                       const std::string& path, std::string* error) {
  // Cells at most 320 pixels wide, an unturned frame box-filtered down by a
  // whole factor; a turned one is filtered further to fit the same box.
  const int factor = std::max(1, (l.frameWidth + 319) / 320);
  const int cw = l.frameWidth / factor, ch = l.frameHeight / factor;
  size_t lines = 0;
  // The longest label list sets the height for all cells, keeping rows aligned.
  for (const SheetCell& c : cells) lines = std::max(lines, c.labels.size());
  const int lineH = kGlyphHeight * 2 + 4;
  const int gap = 12, labelH = static_cast<int>(lines) * lineH + 6, titleH = 40;
  // Rounds up so a partly filled last row gets space; columns must not be zero.
  const int rows = (static_cast<int>(cells.size()) + l.columns - 1) / l.columns;
  const int sheetW = gap + l.columns * (cw + gap);
  const int sheetH = titleH + rows * (ch + labelH + gap) + gap;
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetW) * sheetH * 3, 32);
  // The canvas points into the sheet's storage, so the vector must not be resized from here on.
  const Canvas canvas{sheetW, sheetH, sheet.data()};
  DrawText(canvas, gap, 14, l.title.c_str(), 2, 255, 255, 255);
  for (size_t k = 0; k < cells.size(); ++k) {
    const int row = static_cast<int>(k) / l.columns, col = static_cast<int>(k) % l.columns;
    const int x0 = gap + col * (cw + gap);
    const int y0 = titleH + row * (ch + labelH + gap);
    DrawCell(cells[k], cw, ch, sheet.data(), sheetW, x0, y0);
    // Drawn after DrawCell, whose grey fill would cover it.
    if (cells[k].rgba.empty()) DrawText(canvas, x0 + 8, y0 + 8, "NO FRAME", 2, 255, 80, 80);
    for (size_t n = 0; n < cells[k].labels.size(); ++n) {
      const bool first = n == 0;
      DrawText(canvas, x0, y0 + ch + 4 + static_cast<int>(n) * lineH, cells[k].labels[n], 2, 255,
               first ? 255 : 220, first ? 255 : 120);
    }
  }
  if (!PrepareOutput(path, error)) return false;
  return WritePngRgb(path, sheet.data(), sheetW, sheetH, error);
}

}  // namespace vtool
