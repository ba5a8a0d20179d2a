// Nearest-rank percentile of a run's samples; 0 for none.
#ifndef VANTREL_TESTS_PERCENTILE_H_
#define VANTREL_TESTS_PERCENTILE_H_

#include <algorithm>
#include <cmath>
#include <vector>

namespace vtest {

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
}

}  // namespace vtest

#endif  // VANTREL_TESTS_PERCENTILE_H_
