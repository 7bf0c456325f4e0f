/*
 * Installs the stop handler and the SIGPIPE ignore, then blocks the stop signals so they reach a
 * thread only through the mask that WaitMask gives.
 */
#include "log/stop_signals.h"

#include <pthread.h>

namespace tool {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGUSR1};

}  // namespace

void StopSignals::Install(void (*onStop)(int)) {
  // sa_flags stays zero, so SA_RESTART is not set.
  struct sigaction action = {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal : kStopSignals) {
    sigaction(signal, &action, nullptr);
    sigaddset(&blocked, signal);
  }
  // Blocked only after the handlers are in place; the mask applies to this thread and to threads
  // it later creates.
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

sigset_t StopSignals::WaitMask() {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  // Starts from the current mask so other blocked signals stay blocked during the wait.
  for (const int signal : kStopSignals) sigdelset(&mask, signal);
  return mask;
}

}  // namespace tool
