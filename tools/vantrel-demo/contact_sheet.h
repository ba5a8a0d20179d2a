// The demo's contact sheet: one labelled cell per source, row-major,
// box-filtered down to fit its cell and written as a PNG.
#ifndef VANTREL_TOOLS_DEMO_CONTACT_SHEET_H_
#define VANTREL_TOOLS_DEMO_CONTACT_SHEET_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vtool {

struct SheetCell {
  std::vector<uint8_t> rgba;  // empty for a cell that never got a frame
  int width = 0, height = 0;  // a turned frame is taller than wide
  std::vector<std::string> labels;  // drawn under the cell, first line white
};

struct SheetLayout {
  int frameWidth, frameHeight;  // the unturned frame, which sets the cell size
  int columns;
  std::string title;
};

// Draws the cells (grey and marked when empty); creates the output's parent
// directories.
bool WriteContactSheet(const SheetLayout& layout, const std::vector<SheetCell>& cells,
                       const std::string& path, std::string* error);

}  // namespace vtool

#endif  // VANTREL_TOOLS_DEMO_CONTACT_SHEET_H_
