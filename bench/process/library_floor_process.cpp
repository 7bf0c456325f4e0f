/*
 * Forks and execs the floor program on construction; destruction sends SIGTERM to it and reaps it.
 */
#include "process/library_floor_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tool {
namespace bench {

LibraryFloorProcess::LibraryFloorProcess(const char* path) {
  pid_ = fork();
  if (pid_ == 0) {
    char* const argv[] = {const_cast<char*>(path), nullptr};
    execv(path, argv);
    // Reached only when execv fails; _exit skips the atexit handlers inherited from the parent.
    _exit(127);
  }
}

LibraryFloorProcess::~LibraryFloorProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace bench
}  // namespace tool
