#include "vantrel-demo/contact_sheet.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vtool/font.h"
#include "vtool/png_write.h"

namespace vtool {
namespace {

bool MakeParentDirs(const std::string& path) {
  for (size_t k = 1; k < path.size(); ++k) {
    if (path[k] != '/') continue;
    const std::string dir = path.substr(0, k);
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Averages factor x factor source pixels into each RGB pixel of the cell.
void DrawCell(const std::vector<uint8_t>& src, int srcWidth, int factor, int cw, int ch,
              uint8_t* sheet, int sheetW, int x0, int y0) {
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      uint8_t* d = &sheet[(static_cast<size_t>(y0 + y) * sheetW + x0 + x) * 3];
      if (src.empty()) {
        d[0] = d[1] = d[2] = 64;
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy) {
          for (int dx = 0; dx < factor; ++dx) {
            sum += src[((static_cast<size_t>(y) * factor + dy) * srcWidth + x * factor + dx) * 4 + c];
          }
        }
        d[c] = static_cast<uint8_t>((sum + factor * factor / 2) / (factor * factor));
      }
    }
  }
}

}  // namespace

bool WriteContactSheet(const SheetLayout& l, const std::vector<std::vector<uint8_t>>& cells,
                       const std::string& path, std::string* error) {
  // Cells at most 320 pixels wide, box-filtered down by a whole factor.
  const int factor = std::max(1, (l.frameWidth + 319) / 320);
  const int cw = l.frameWidth / factor, ch = l.frameHeight / factor;
  const int gap = 12, labelH = 2 * (kGlyphHeight * 2) + 10, titleH = 40;
  const int sheetW = gap + l.columns * (cw + gap);
  const int sheetH = titleH + l.rows * (ch + labelH + gap) + gap;
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetW) * sheetH * 3, 32);
  const Canvas canvas{sheetW, sheetH, sheet.data()};
  DrawText(canvas, gap, 14, l.title.c_str(), 2, 255, 255, 255);
  for (int cell = 0; cell < l.rows * l.columns; ++cell) {
    const int row = cell / l.columns, col = cell % l.columns;
    const int x0 = gap + col * (cw + gap);
    const int y0 = titleH + row * (ch + labelH + gap);
    const std::vector<uint8_t>& src = cells[cell];
    DrawCell(src, l.frameWidth, factor, cw, ch, sheet.data(), sheetW, x0, y0);
    if (src.empty()) DrawText(canvas, x0 + 8, y0 + 8, "NO FRAME", 2, 255, 80, 80);
    const int ly = y0 + ch + 4;
    DrawText(canvas, x0, ly, l.rowLabels[row].c_str(), 2, 255, 255, 255);
    DrawText(canvas, x0, ly + kGlyphHeight * 2 + 4, l.columnLabels[col].c_str(), 2, 255, 220, 120);
  }
  if (!MakeParentDirs(path)) {
    *error = "cannot create the directories for " + path + ": " + std::strerror(errno);
    return false;
  }
  return WritePngRgb(path, sheet.data(), sheetW, sheetH, error);
}

}  // namespace vtool
