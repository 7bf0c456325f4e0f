#ifndef TOOL_TESTS_PROCESS_THREAD_STACKS_H_
#define TOOL_TESTS_PROCESS_THREAD_STACKS_H_

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace tool {
namespace testing {

// One thread stack that glibc mapped for a thread of a process: its size
// and how much of it is resident, which is the part the thread has ever
// touched (the deepest its stack has reached, and glibc's thread control
// block and static TLS at its top), as no page of a new mapping is resident
// before it is touched.
struct ThreadStack {
  std::uint64_t start = 0;
  long sizeKiB = 0;
  long residentKiB = 0;
};

// The stacks of the threads that `pid` started, read from its smaps: each
// an anonymous read-write mapping right above the one-page guard that glibc
// maps below it. The main thread's stack is not among them. Under
// emulation (TOOL_TEST_EMULATED) only the guest's mappings count. Empty
// when the process cannot be read.
std::vector<ThreadStack> ThreadStacks(pid_t pid);

}  // namespace testing
}  // namespace tool

#endif  // TOOL_TESTS_PROCESS_THREAD_STACKS_H_
