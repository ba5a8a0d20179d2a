// Captures the library's Android log lines. Linking this into a test
// executable defines __android_log_print there, which takes precedence over
// liblog's for every call the library makes.
#ifndef VANTREL_TESTS_LOG_CAPTURE_H_
#define VANTREL_TESTS_LOG_CAPTURE_H_

#include <iosfwd>
#include <string>
#include <vector>

namespace vtest {

struct LogLine {
  int priority;
  std::string tag;
  std::string message;
  bool operator==(const LogLine& o) const {
    return priority == o.priority && tag == o.tag && message == o.message;
  }
};

// Returns and forgets the lines logged so far.
std::vector<LogLine> TakeLogs();
void ClearLogs();

// printf into a std::string, so expectations use the same %p rendering as
// the library's log calls.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

LogLine Debug(const std::string& message);
LogLine Error(const std::string& message);

void PrintTo(const LogLine& line, std::ostream* os);

}  // namespace vtest

#endif  // VANTREL_TESTS_LOG_CAPTURE_H_
