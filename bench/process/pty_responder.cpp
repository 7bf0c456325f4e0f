/*
 * Emulates a device on the master side of a pseudo-terminal. The constructor makes the pty, sets
 * the slave raw, keeps the slave open and starts Run on a thread. Run hands the master and the
 * pipe's read end to Respond, which appends each exchange under mutex_ for Exchanges to copy. The
 * destructor writes one byte into the pipe so that Respond returns, then joins the thread and
 * closes every descriptor.
 */
#include "process/pty_responder.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tool {
namespace bench {

PtyResponder::PtyResponder(std::size_t requestSize,
                           std::vector<std::uint8_t> reply)
    : requestSize_(requestSize), reply_(std::move(reply)) {
  // Any failing step returns early, leaving slavePath_ empty and no thread; descriptors that were
  // never opened stay -1, so the destructor skips them.
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) return;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[64];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    return;
  }
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (slave_ < 0 || tcgetattr(slave_, &raw) != 0) return;
  // Raw from the start: a cooked slave would echo the device's bytes.
  cfmakeraw(&raw);
  if (tcsetattr(slave_, TCSANOW, &raw) != 0) return;
  slavePath_ = name;
  thread_ = std::thread(&PtyResponder::Run, this);
}

PtyResponder::~PtyResponder() {
  if (thread_.joinable()) {
    const char stop = 's';
    // When the write fails the join is skipped, since the thread would never see a stop byte.
    if (write(wakeFds_[1], &stop, 1) == 1) thread_.join();
    // A thread that cannot be told to stop is left to the process's end.
    if (thread_.joinable()) thread_.detach();
  }
  for (int fd : {slave_, master_, wakeFds_[0], wakeFds_[1]}) {
    if (fd >= 0) close(fd);
  }
}

std::vector<PtyResponder::Exchange> PtyResponder::Exchanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exchanges_;
}

void PtyResponder::Run() {
  Respond(master_, wakeFds_[0], requestSize_, reply_,
          [this](const Exchange& exchange) {
            std::lock_guard<std::mutex> lock(mutex_);
            exchanges_.push_back(exchange);
          });
}

bool PtyResponder::Respond(
    int fd, int wakeFd, std::size_t requestSize,
    const std::vector<std::uint8_t>& reply,
    const std::function<void(const Exchange&)>& onExchange) {
  std::size_t received = 0;
  Clock::time_point requestSeen;
  for (;;) {
    pollfd fds[] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // Waits with no time-out; only data, a stop byte or an error ends the wait, and EINTR restarts
    // it.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A stop byte wins even when request bytes are waiting too.
    if (fds[1].revents != 0) return true;
    // A pty's slave descriptor kept open keeps the line up: no hang-up
    // comes; a socket's end does.
    if ((fds[0].revents & POLLIN) == 0) return false;
    // The start time is taken when poll first reports bytes of a new request, before they are
    // read.
    if (received == 0) requestSeen = Clock::now();
    std::uint8_t chunk[256];
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    received += static_cast<std::size_t>(count);
    // Each whole request in one read gets its own reply; for example, requestSize 5 and 12 bytes
    // read give two replies and keep 2 bytes toward the next request.
    while (received >= requestSize) {
      std::size_t written = 0;
      while (written < reply.size()) {
        const ssize_t n =
            write(fd, reply.data() + written, reply.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
      }
      const Clock::time_point replyWritten = Clock::now();
      onExchange({requestSeen, replyWritten});
      received -= requestSize;
      // Leftover bytes of the next request have already arrived, so that request's start is taken
      // as this reply's end; with none left, the next read sets it anew.
      requestSeen = replyWritten;
    }
  }
}

}  // namespace bench
}  // namespace tool
