/*
 * Reports a process's resident memory in KiB, returning -1 when it cannot be found: emulated
 * builds sum the program mappings' resident sizes, others read /proc status.
 */
#include "process/resident_memory.h"

#include <fstream>
#include <string>
#include <vector>

#include "process/process_mappings.h"

namespace tool {
namespace testing {
namespace {

#if defined(TOOL_TEST_EMULATED)

long GuestResidentKiB(pid_t pid) {
  const std::vector<ProcessMapping> mappings = ProgramMappings(pid);
  // No mappings gives -1, not a total of 0.
  if (mappings.empty()) return -1;
  long total = 0;
  for (const ProcessMapping& mapping : mappings) total += mapping.residentKiB;
  return total;
}

#else

long StatusResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // Skipping the six-character tag leaves padded digits and " kB"; stol skips the padding and
    // stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

#endif

}  // namespace

long ResidentKiB(pid_t pid) {
#if defined(TOOL_TEST_EMULATED)
  return GuestResidentKiB(pid);
#else
  return StatusResidentKiB(pid);
#endif
}

}  // namespace testing
}  // namespace tool
