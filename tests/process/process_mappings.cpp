/*
 * Parses a process's smaps into mappings. Each header line opens a new ProcessMapping, and the Rss
 * and Private lines after it fill in the last one kept. Under emulation, mappings ending above 4
 * GiB are dropped along with their field lines. A file that cannot be opened yields an empty
 * vector.
 */
#include "process/process_mappings.h"

#include <fstream>
#include <sstream>

namespace tool {
namespace testing {
namespace {

#if defined(TOOL_TEST_EMULATED)
constexpr bool kGuestOnly = true;
#else
constexpr bool kGuestOnly = false;
#endif
// This is 2^32, the end of a 32-bit guest's 4 GiB address space.
constexpr std::uint64_t kGuestSpaceEnd = std::uint64_t{1} << 32;

}  // namespace

std::vector<ProcessMapping> ProgramMappings(pid_t pid) {
  std::vector<ProcessMapping> mappings;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  bool counted = false;
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's header, "start-end perms offset major:minor inode [path]",
    // has a blank before its first colon; its field lines ("Rss: 8 kB") do
    // not.
    if (line.find(':') > line.find(' ')) {
      std::istringstream header(line);
      std::string range, offset, device, inode;
      ProcessMapping mapping;
      header >> range >> mapping.perms >> offset >> device >> inode;
      std::getline(header >> std::ws, mapping.path);
      mapping.start =
          std::stoull(range.substr(0, range.find('-')), nullptr, 16);
      mapping.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
      // The end is exclusive, so a mapping ending exactly at 4 GiB still counts; counted then
      // decides whether the field lines that follow are read.
      counted = !kGuestOnly || mapping.end <= kGuestSpaceEnd;
      if (counted) mappings.push_back(mapping);
    } else if (!counted) {
      continue;
    } else if (line.rfind("Rss:", 0) == 0) {
      // For "Rss:   8 kB", std::stol skips the blanks and stops at " kB", giving 8.
      mappings.back().residentKiB = std::stol(line.substr(4));
    } else if (line.rfind("Private_Clean:", 0) == 0 ||
               line.rfind("Private_Dirty:", 0) == 0) {
      mappings.back().privateKiB += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return mappings;
}

}  // namespace testing
}  // namespace tool
