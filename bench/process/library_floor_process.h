#ifndef TOOL_BENCH_PROCESS_LIBRARY_FLOOR_PROCESS_H_
#define TOOL_BENCH_PROCESS_LIBRARY_FLOOR_PROCESS_H_

#include <sys/types.h>

namespace tool {
namespace bench {

// A library floor program (one that only loads a set of libraries and
// waits, such as library_floor.cpp), running from construction until
// destruction, which ends it with SIGTERM and reaps it. Its resident memory
// is what a program of those libraries starts from.
//
// Not thread-safe; owns the child process.
class LibraryFloorProcess {
 public:
  // Starts the program at `path`, which must stay valid while it runs.
  explicit LibraryFloorProcess(const char* path);
  ~LibraryFloorProcess();

  LibraryFloorProcess(const LibraryFloorProcess&) = delete;
  LibraryFloorProcess& operator=(const LibraryFloorProcess&) = delete;

  // -1 when it could not be started.
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace bench
}  // namespace tool

#endif  // TOOL_BENCH_PROCESS_LIBRARY_FLOOR_PROCESS_H_
