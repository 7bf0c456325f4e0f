#ifndef TOOL_SETLET_CHILD_PROCESS_H_
#define TOOL_SETLET_CHILD_PROCESS_H_

#include <Poco/TemporaryFile.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tool::setlet {

// One program that setlet starts and stops itself, in a process group of
// its own: a Ctrl-C on the terminal goes to the foreground group, setlet's,
// and not to the child, which is stopped in order instead. Its standard
// input and output are /dev/null, its standard error a temporary file that
// lives as long as this object. Not thread-safe: one thread drives it.
class ChildProcess {
 public:
  // `path` is the executable, run with `arguments`.
  ChildProcess(std::string path, std::vector<std::string> arguments);
  // Stops the child if it still runs (Stop with a short grace).
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Returns false with the reason in `*error` when it cannot be started.
  bool Start(std::string* error);
  // Whether it has exited (or never started); reaps it then.
  bool Exited();
  // Its exit code, or 128 + the signal that ended it; -1 before it exited.
  int Status() const { return status_; }
  // SIGTERM, then SIGKILL once `grace` has passed; waits for the exit.
  // Nothing when it is not running.
  void Stop(std::chrono::milliseconds grace);

  // What it wrote to its standard error so far.
  std::string ErrorText() const;

 private:
  const std::string path_;
  const std::vector<std::string> arguments_;
  const Poco::TemporaryFile stderrFile_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace tool::setlet

#endif  // TOOL_SETLET_CHILD_PROCESS_H_
