/*
 * Runs a loopback TCP server on a thread of its own that hands each accepted connection to
 * PtyResponder::Respond, which answers with the stored reply and reports each exchange into
 * exchanges_ under mutex_, where Exchanges() copies them out. The constructor makes a wake pipe
 * and a listener on a port the kernel picks, and starts the thread only when all of that worked.
 * The destructor writes one byte to the pipe to end the thread, then closes the descriptors.
 */
#include "process/tcp_responder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tool {
namespace bench {

TcpResponder::TcpResponder(std::size_t requestSize,
                           std::vector<std::uint8_t> reply)
    : requestSize_(requestSize), reply_(std::move(reply)) {
  // If the pipe fails, port_ stays 0 and no thread starts.
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) return;
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back into address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    // On any failure port_ stays 0 and no thread runs; the destructor still closes whatever was
    // opened.
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread(&TcpResponder::Run, this);
}

TcpResponder::~TcpResponder() {
  if (thread_.joinable()) {
    const char stop = 's';
    // Joins only when the stop byte went out; otherwise it detaches, because destroying a joinable
    // std::thread would call std::terminate.
    if (write(wakeFds_[1], &stop, 1) == 1) thread_.join();
    if (thread_.joinable()) thread_.detach();
  }
  for (int fd : {listener_, wakeFds_[0], wakeFds_[1]}) {
    if (fd >= 0) close(fd);
  }
}

std::vector<TcpResponder::Exchange> TcpResponder::Exchanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exchanges_;
}

void TcpResponder::Run() {
  for (;;) {
    pollfd fds[] = {{listener_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    // Blocks until a connection or the stop byte arrives; a signal interruption just polls again.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop byte is checked before accepting, so a stop ends the thread even with a connection
    // waiting.
    if (fds[1].revents != 0) return;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // As a converter sends what its line brings: at once.
    const int on = 1;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Respond also gets the wake pipe's read end; a true result ends the thread once the
    // connection is closed.
    const bool stop =
        PtyResponder::Respond(connection, wakeFds_[0], requestSize_, reply_,
                              [this](const Exchange& exchange) {
                                std::lock_guard<std::mutex> lock(mutex_);
                                exchanges_.push_back(exchange);
                              });
    close(connection);
    if (stop) return;
  }
}

}  // namespace bench
}  // namespace tool
