// Command-line helpers shared by the tools.
#ifndef VANTREL_TOOLS_VTOOL_ARGS_H_
#define VANTREL_TOOLS_VTOOL_ARGS_H_

#include <cstdio>

namespace vtool {

// "WxH" with both above 0 and nothing after.
inline bool ParseSize(const char* s, int* w, int* h) {
  char tail = 0;
  return std::sscanf(s, "%dx%d%c", w, h, &tail) == 2 && *w > 0 && *h > 0;
}

}  // namespace vtool

#endif  // VANTREL_TOOLS_VTOOL_ARGS_H_
