// Runs a call that must not block on a thread of its own, so a deadlock
// fails the test instead of hanging it.
#ifndef VANTREL_TESTS_SUPPORT_FINISHES_SOON_H_
#define VANTREL_TESTS_SUPPORT_FINISHES_SOON_H_

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace vtest {

// False when `f` has not finished in 5 s; its thread is then left blocked.
inline bool FinishesSoon(std::function<void()> f) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([f, done] {
    f();
    done->set_value();
  }).detach();
  return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

}  // namespace vtest

#endif  // VANTREL_TESTS_SUPPORT_FINISHES_SOON_H_
