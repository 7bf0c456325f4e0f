#ifndef TOOL_BENCH_PROCESS_TCP_RESPONDER_H_
#define TOOL_BENCH_PROCESS_TCP_RESPONDER_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "process/pty_responder.h"

namespace tool {
namespace bench {

// A device behind a transparent converter that answers at once: it
// listens on the loopback, and on each connection answers every whole
// request of a known size with its reply in one write, as PtyResponder
// does on a pseudo-terminal, timing each exchange on its side.
//
// Runs on a thread of its own from construction until destruction; every
// member function is safe from any thread.
class TcpResponder {
 public:
  using Exchange = PtyResponder::Exchange;

  TcpResponder(std::size_t requestSize, std::vector<std::uint8_t> reply);
  ~TcpResponder();

  TcpResponder(const TcpResponder&) = delete;
  TcpResponder& operator=(const TcpResponder&) = delete;

  // The port it listens on at 127.0.0.1; 0 when it could not listen, and
  // then no device runs.
  int Port() const { return port_; }
  std::vector<Exchange> Exchanges() const;

 private:
  void Run();

  const std::size_t requestSize_;
  const std::vector<std::uint8_t> reply_;
  int listener_ = -1;
  int port_ = 0;
  // A byte in the pipe tells the thread to stop.
  int wakeFds_[2] = {-1, -1};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::vector<Exchange> exchanges_;  // guarded by mutex_
};

}  // namespace bench
}  // namespace tool

#endif  // TOOL_BENCH_PROCESS_TCP_RESPONDER_H_
