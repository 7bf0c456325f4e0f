#ifndef TOOL_BENCH_PROCESS_SCAN_REPLY_H_
#define TOOL_BENCH_PROCESS_SCAN_REPLY_H_

#include <cstdlib>
#include <string>

namespace tool {
namespace bench {

// The number in attribute `name` of a scan reply's scan element, or -1.
inline double ScanAttribute(const std::string& body, const std::string& name) {
  const std::size_t scan = body.find("<scan ");
  if (scan == std::string::npos) return -1;
  const std::size_t at = body.find(" " + name + "=\"", scan);
  if (at == std::string::npos) return -1;
  return std::atof(body.c_str() + at + name.size() + 3);
}

}  // namespace bench
}  // namespace tool

#endif  // TOOL_BENCH_PROCESS_SCAN_REPLY_H_
