#ifndef TOOL_LOG_STOP_SIGNALS_H_
#define TOOL_LOG_STOP_SIGNALS_H_

#include <signal.h>

namespace tool {

// The signals that stop a program of this project, SIGTERM and SIGUSR1,
// set up alike in the services and in Buslet. Only static operations.
class StopSignals {
 public:
  virtual ~StopSignals() = default;

  // Installs `onStop` for both signals, ignores SIGPIPE (a peer that closes
  // its socket early costs one failed write, not the process), and blocks
  // both stop signals in the calling thread. Called before any thread
  // starts, so that every thread inherits the block: a signal handed to a
  // thread that is ending could be lost. `onStop` runs inside the signal
  // and must be async-signal-safe.
  static void Install(void (*onStop)(int));

  // The calling thread's signal mask with the stop signals let in: the mask
  // for the one wait (ppoll) in which the program takes them.
  static sigset_t WaitMask();
};

}  // namespace tool

#endif  // TOOL_LOG_STOP_SIGNALS_H_
