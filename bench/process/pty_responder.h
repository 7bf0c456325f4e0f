#ifndef TOOL_BENCH_PROCESS_PTY_RESPONDER_H_
#define TOOL_BENCH_PROCESS_PTY_RESPONDER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tool {
namespace bench {

// A device that answers at once, at the far end of a pseudo-terminal: a
// serial port opened at SlavePath() sends it requests of a known size, and
// as soon as one has come in whole it writes the reply in one write. It
// times each exchange on its own side, so that a benchmark can take the
// device's time out of a round trip.
//
// Bytes that arrive beyond a whole request start the next one. Keeps a
// descriptor of the slave open itself, so that the port can be closed and
// opened again without hanging up the line.
//
// The device runs on a thread of its own from construction until
// destruction; every member function is safe from any thread.
class PtyResponder {
 public:
  using Clock = std::chrono::steady_clock;

  // One request and its reply, on the device's side.
  struct Exchange {
    Clock::time_point requestSeen;   // the first byte of the request read
    Clock::time_point replyWritten;  // the write of the reply returned
  };

  PtyResponder(std::size_t requestSize, std::vector<std::uint8_t> reply);
  ~PtyResponder();

  PtyResponder(const PtyResponder&) = delete;
  PtyResponder& operator=(const PtyResponder&) = delete;

  // The slave side, e.g. "/dev/pts/7"; empty when no pseudo-terminal could
  // be made, and then no device runs.
  std::string SlavePath() const { return slavePath_; }

  // The exchanges so far, in order.
  std::vector<Exchange> Exchanges() const;

  // The device's work on any descriptor `fd` of a line: answers each whole
  // request of `requestSize` bytes with `reply` in one write and passes
  // each exchange to `onExchange`, until `fd` ends or fails (false) or
  // `wakeFd` becomes readable (true).
  static bool Respond(int fd, int wakeFd, std::size_t requestSize,
                      const std::vector<std::uint8_t>& reply,
                      const std::function<void(const Exchange&)>& onExchange);

 private:
  void Run();

  const std::size_t requestSize_;
  const std::vector<std::uint8_t> reply_;
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  // A byte in the pipe tells the thread to stop.
  int wakeFds_[2] = {-1, -1};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::vector<Exchange> exchanges_;  // guarded by mutex_
};

}  // namespace bench
}  // namespace tool

#endif  // TOOL_BENCH_PROCESS_PTY_RESPONDER_H_
