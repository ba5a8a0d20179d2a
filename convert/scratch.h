// The working memory one frame's conversion may use, so that no entry needs
// a large stack (camera callbacks and engine workers may run on small ones):
// a quarter turn's two tiles of 16 converted rows of up to 2048 pixels, and
// the output's half lines carried between bands. The store allocates it once.
#ifndef VANTREL_CONVERT_SCRATCH_H_
#define VANTREL_CONVERT_SCRATCH_H_

#include <cstddef>

namespace vantrel {

constexpr size_t kFrameScratchBytes = 330 * 1024;

}  // namespace vantrel

#endif  // VANTREL_CONVERT_SCRATCH_H_
