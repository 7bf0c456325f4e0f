#include "process/thread_stacks.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tool {
namespace testing {
namespace {

#if defined(TOOL_TEST_EMULATED)
constexpr bool kGuestOnly = true;
#else
constexpr bool kGuestOnly = false;
#endif
constexpr std::uint64_t kGuestSpaceEnd = std::uint64_t{1} << 32;

struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string perms;
  std::string path;
  long residentKiB = 0;
};

}  // namespace

std::vector<ThreadStack> ThreadStacks(pid_t pid) {
  std::vector<Mapping> mappings;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's header, "start-end perms offset major:minor inode [path]",
    // has a blank before its first colon; its field lines ("Rss: 8 kB") do
    // not.
    if (line.find(':') > line.find(' ')) {
      std::istringstream header(line);
      std::string range, offset, device, inode;
      Mapping mapping;
      header >> range >> mapping.perms >> offset >> device >> inode;
      std::getline(header >> std::ws, mapping.path);
      mapping.start =
          std::stoull(range.substr(0, range.find('-')), nullptr, 16);
      mapping.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
      mappings.push_back(mapping);
    } else if (!mappings.empty() && line.rfind("Rss:", 0) == 0) {
      mappings.back().residentKiB = std::stol(line.substr(4));
    }
  }
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::vector<ThreadStack> stacks;
  for (std::size_t i = 1; i < mappings.size(); ++i) {
    const Mapping& guard = mappings[i - 1];
    const Mapping& stack = mappings[i];
    if (kGuestOnly && stack.end > kGuestSpaceEnd) continue;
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
