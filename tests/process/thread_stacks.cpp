/*
 * Picks thread stacks out of a process's program mappings by pairing each mapping with the one
 * just below it.
 */
#include "process/thread_stacks.h"

#include <unistd.h>

#include "process/process_mappings.h"

namespace tool {
namespace testing {

std::vector<ThreadStack> ThreadStacks(pid_t pid) {
  const std::vector<ProcessMapping> mappings = ProgramMappings(pid);
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::vector<ThreadStack> stacks;
  for (std::size_t i = 1; i < mappings.size(); ++i) {
    const ProcessMapping& guard = mappings[i - 1];
    const ProcessMapping& stack = mappings[i];
    // E.g. with 4096-byte pages, a ---p guard at 0x1000-0x2000 followed by rw-p at 0x2000-0x82000
    // gives a 512 KiB stack starting at 0x2000.
    if (stack.perms == "rw-p" && stack.path.empty() && guard.perms == "---p" &&
        guard.path.empty() && guard.end == stack.start &&
        guard.end - guard.start == page) {
      stacks.push_back({stack.start,
                        static_cast<long>((stack.end - stack.start) / 1024),
                        stack.residentKiB});
    }
  }
  return stacks;
}

}  // namespace testing
}  // namespace tool
