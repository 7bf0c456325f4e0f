#ifndef TOOL_BENCH_PROCESS_QUANTILE_H_
#define TOOL_BENCH_PROCESS_QUANTILE_H_

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tool {
namespace bench {

// The value at fraction `q` (0 to 1) of the sorted samples, the lower one
// where it falls between two; 0 for no samples.
inline double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t index = std::min(
      values.size() - 1, static_cast<std::size_t>(q * (values.size() - 1)));
  return values[index];
}

inline double Median(const std::vector<double>& values) {
  return Quantile(values, 0.5);
}

}  // namespace bench
}  // namespace tool

#endif  // TOOL_BENCH_PROCESS_QUANTILE_H_
