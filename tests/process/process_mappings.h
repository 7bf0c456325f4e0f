#ifndef TOOL_TESTS_PROCESS_PROCESS_MAPPINGS_H_
#define TOOL_TESTS_PROCESS_PROCESS_MAPPINGS_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tool {
namespace testing {

// One mapping of a process's address space as /proc/PID/smaps lists it.
struct ProcessMapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string perms;
  std::string path;  // empty for anonymous memory
  long residentKiB = 0;
  // Private_Clean and Private_Dirty: the resident pages no other process
  // shares.
  long privateKiB = 0;
};

// The mappings of `pid`'s program, in address order. Under qemu-user
// (TOOL_TEST_EMULATED) the process is the emulator: only the mappings of
// the guest's 32-bit address space, where it keeps none of its own memory,
// are the program's. Empty when the process cannot be read.
std::vector<ProcessMapping> ProgramMappings(pid_t pid);

}  // namespace testing
}  // namespace tool

#endif  // TOOL_TESTS_PROCESS_PROCESS_MAPPINGS_H_
