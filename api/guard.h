// Exported entries run their work through Guarded: nothing may unwind into
// the caller (a JVM thread, an engine's render thread).
#ifndef VANTREL_API_GUARD_H_
#define VANTREL_API_GUARD_H_

namespace vantrel {

template <typename R, typename F>
R Guarded(R onThrow, F&& work) {
  try {
    return work();
  } catch (...) {
    return onThrow;
  }
}

template <typename F>
void Guarded(F&& work) {
  try {
    work();
  } catch (...) {
  }
}

}  // namespace vantrel

#endif  // VANTREL_API_GUARD_H_
