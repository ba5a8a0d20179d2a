#include "support/log_capture.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <ostream>

namespace vtest {
namespace {
std::mutex logMutex;
std::vector<LogLine>& Lines() {
  static std::vector<LogLine>* lines = new std::vector<LogLine>();
  return *lines;
}

std::string VFormat(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(&out[0], out.size() + 1, fmt, args);
  return out;
}
}  // namespace

std::vector<LogLine> TakeLogs() {
  std::lock_guard<std::mutex> lock(logMutex);
  std::vector<LogLine> out;
  out.swap(Lines());
  return out;
}

void ClearLogs() { TakeLogs(); }

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = VFormat(fmt, args);
  va_end(args);
  return s;
}

LogLine Debug(const std::string& message) { return {ANDROID_LOG_DEBUG, "NativeCode", message}; }
LogLine Error(const std::string& message) { return {ANDROID_LOG_ERROR, "NativeCode", message}; }

// gtest prints mismatches through this.
void PrintTo(const LogLine& l, std::ostream* os) {
  *os << "{" << l.priority << ", \"" << l.tag << "\", \"" << l.message << "\"}";
}

}  // namespace vtest

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string message = vtest::VFormat(fmt, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(vtest::logMutex);
  vtest::Lines().push_back({prio, tag ? tag : "", std::move(message)});
  return 1;
}
