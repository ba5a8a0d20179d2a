#ifndef VANTREL_PIPELINE_CALLBACK_H_
#define VANTREL_PIPELINE_CALLBACK_H_

namespace vantrel {

// Reads the slot once (pointer and identifier as one pair) and, if a
// callback is registered, calls it on this thread. Holds no lock during the
// call, so the callback may use the slot functions, and a host thread's
// callback may take the frame store's lock while a producer, holding it,
// waits only for the slot's short internal lock.
void InvokeTextureUpdateCallback(int width, int height, int sizeChanged);

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_CALLBACK_H_
