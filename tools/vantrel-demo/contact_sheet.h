// The demo's contact sheet: one labelled cell per format (rows) and
// orientation (columns), box-filtered down and written as a PNG.
#ifndef VANTREL_TOOLS_DEMO_CONTACT_SHEET_H_
#define VANTREL_TOOLS_DEMO_CONTACT_SHEET_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vtool {

struct SheetLayout {
  int frameWidth, frameHeight;         // every cell's source frame
  int rows, columns;                   // cells are row-major
  std::vector<std::string> rowLabels;  // one per row
  std::vector<std::string> columnLabels;
  std::string title;
};

// `cells[r * columns + c]` is an RGBA frame, or empty for a cell that never
// got one (drawn grey and marked). Creates the output's parent directories.
bool WriteContactSheet(const SheetLayout& layout, const std::vector<std::vector<uint8_t>>& cells,
                       const std::string& path, std::string* error);

}  // namespace vtool

#endif  // VANTREL_TOOLS_DEMO_CONTACT_SHEET_H_
