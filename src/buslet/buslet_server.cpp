#include "buslet/buslet_server.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Runnable.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "log/logger_log.h"
#include "rs485/rs485_record_layout.h"
#include "rs485/rs485_reply_record.h"

namespace tool {
namespace {

constexpr char kTag[] = "BusletServer";
constexpr int kListenBacklog = 16;
// Server threads kept idle, how long others are kept, and their stack.
constexpr int kIdleThreads = 3;
constexpr int kThreadIdleSeconds = 60;
constexpr int kThreadStackBytes = 256 * 1024;
// How long the loop pauses when no descriptor is left for a connection.
constexpr int kAcceptRetryMilliseconds = 100;
// How long a client that is answered busy has to send its record, and how
// many such clients are waited for at once; one beyond is answered at once.
constexpr std::chrono::milliseconds kBusyReadTime(500);
constexpr std::size_t kMaxBusyClients = 32;

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

// Reads up to `size` bytes, until the peer closes or `deadline`. The count
// read.
std::size_t ReadRecord(int fd, std::uint8_t* bytes, std::size_t size,
                       Clock::time_point deadline) {
  std::size_t received = 0;
  while (received < size) {
    pollfd ready = {fd, POLLIN, 0};
    const int polled = poll(&ready, 1, MillisecondsUntil(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    const ssize_t count = recv(fd, bytes + received, size - received, 0);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) break;
    received += static_cast<std::size_t>(count);
  }
  return received;
}

void WriteReply(int fd, const std::vector<std::uint8_t>& bytes,
                Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    pollfd ready = {fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, MillisecondsUntil(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
  }
}

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Whether a server accepts connections on `path` now.
bool SomeoneListens(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_un address = SocketAddress(path);
  const bool listens = connect(fd, reinterpret_cast<const sockaddr*>(&address),
                               sizeof address) == 0;
  close(fd);
  return listens;
}

}  // namespace

// One accepted connection, run on a pool thread; it deletes itself.
class BusletServer::Connection : public Poco::Runnable {
 public:
  Connection(BusletServer* server, int socket)
      : server_(server), socket_(socket) {}
  void run() override {
    server_->ServeConnection(socket_);
    BusletServer* server = server_;
    delete this;
    server->ConnectionEnded();
  }

 private:
  BusletServer* const server_;
  const int socket_;
};

BusletServer::BusletServer(
    std::string socketPath,
    const std::array<SerialPortOptions, BusletSettings::kChannels>& channels)
    : socketPath_(std::move(socketPath)),
      threads_(kIdleThreads, kMaxConnections, kThreadIdleSeconds,
               kThreadStackBytes) {
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    channels_[i] =
        std::make_unique<BusletChannel>(static_cast<int>(i) + 1, channels[i]);
  }
  if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakeFds_[0] = wakeFds_[1] = -1;
  }
}

BusletServer::~BusletServer() {
  Close(std::chrono::milliseconds(0));
  for (int fd : wakeFds_) {
    if (fd >= 0) close(fd);
  }
}

bool BusletServer::Listen(std::string* error) {
  if (wakeFds_[0] < 0) {
    *error = "no wake-up pipe: " + std::string(std::strerror(errno));
    return false;
  }
  try {
    Poco::File(Poco::Path(socketPath_).parent()).createDirectories();
  } catch (const Poco::Exception& e) {
    *error = "cannot make the socket's directory: " + e.displayText();
    return false;
  }
  struct stat existing;
  if (lstat(socketPath_.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      *error = socketPath_ + " exists and is not a socket";
      return false;
    }
    if (SomeoneListens(socketPath_)) {
      *error = socketPath_ + " is in use by another server";
      return false;
    }
    unlink(socketPath_.c_str());
  }
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_un address = SocketAddress(socketPath_);
  if (listenFd_ < 0 ||
      bind(listenFd_, reinterpret_cast<const sockaddr*>(&address),
           sizeof address) != 0 ||
      listen(listenFd_, kListenBacklog) != 0) {
    *error = "cannot listen on " + socketPath_ + ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  struct stat bound;
  if (stat(socketPath_.c_str(), &bound) == 0) socketInode_ = bound.st_ino;
  LoggerLog::Info(kTag, "Listen " + socketPath_);
  return true;
}

void BusletServer::Run(const sigset_t* waitMask) {
  if (listenFd_ < 0) return;
  std::vector<pollfd> ready;
  for (;;) {
    ready.assign({{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}});
    // Sleeps without a time-out unless a busy client's read time runs.
    std::optional<Clock::time_point> until;
    for (const BusyClient& client : busyClients_) {
      ready.push_back({client.socket, POLLIN, 0});
      if (!until || client.until < *until) until = client.until;
    }
    timespec timeout{};
    if (until) {
      const auto left =
          std::max(Clock::duration::zero(), *until - Clock::now());
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(left);
      timeout.tv_sec = static_cast<time_t>(seconds.count());
      timeout.tv_nsec = static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds)
              .count());
    }
    if (ppoll(ready.data(), ready.size(), until ? &timeout : nullptr,
              waitMask) < 0) {
      if (errno == EINTR) continue;
      LoggerLog::Error(kTag, std::string("poll: ") + std::strerror(errno));
      break;
    }
    if (ready[1].revents != 0) break;
    ServeBusyClients(ready.data() + 2);
    if (ready[0].revents != 0) Accept();
  }
  // Those still sending are told busy all the same.
  for (const BusyClient& client : busyClients_) AnswerBusy(client.socket);
  busyClients_.clear();
}

void BusletServer::ServeBusyClients(const pollfd* ready) {
  const Clock::time_point now = Clock::now();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < busyClients_.size(); ++i) {
    BusyClient& client = busyClients_[i];
    bool done = now >= client.until;
    if (ready[i].revents != 0) {
      // The bytes are not kept: the answer is busy whatever they say.
      std::uint8_t chunk[1024];
      for (;;) {
        const ssize_t count =
            recv(client.socket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) break;
        if (count <= 0) {
          done = true;
          break;
        }
        client.received += static_cast<std::size_t>(count);
        if (client.received >= record::kAccessRecordSize) {
          done = true;
          break;
        }
      }
    }
    if (done) {
      AnswerBusy(client.socket);
    } else {
      busyClients_[kept++] = client;
    }
  }
  busyClients_.resize(kept);
}

void BusletServer::AnswerBusy(int socket) {
  Rs485ReplyRecord busy;
  busy.status = reply_status::kPortBusy;
  const std::vector<std::uint8_t> bytes = busy.Encode();
  (void)!send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close(socket);
}

void BusletServer::Stop() noexcept {
  if (wakeFds_[1] >= 0) (void)!write(wakeFds_[1], "", 1);
}

void BusletServer::Accept() {
  const int socket = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (socket < 0) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
        errno == ENOMEM) {
      // The connection stays queued and the socket readable: without a
      // pause the loop would spin until a descriptor is free again.
      LoggerLog::Warn(kTag, std::string("accept: ") + std::strerror(errno));
      pollfd wake = {wakeFds_[0], POLLIN, 0};
      poll(&wake, 1, kAcceptRetryMilliseconds);
    }
    return;  // otherwise the client gave up already
  }
  {
    std::lock_guard<std::mutex> lock(activeMutex_);
    ++active_;
  }
  auto* connection = new Connection(this, socket);
  try {
    threads_.start(*connection);
  } catch (const Poco::Exception&) {
    // Every thread is busy. The client is told at once rather than kept
    // waiting; a connection closed without a reply would read as status 0.
    LoggerLog::Warn(kTag, "No thread for a connection; answered busy");
    delete connection;
    ConnectionEnded();
    // A client accepted before it sent its record would find the socket
    // closed and get no reply at all, so its record is taken first: by this
    // loop, between its other work, so that a client that sends nothing
    // holds up neither the others nor a stop.
    if (busyClients_.size() < kMaxBusyClients) {
      busyClients_.push_back({socket, 0, Clock::now() + kBusyReadTime});
    } else {
      AnswerBusy(socket);
    }
  }
}

void BusletServer::ServeConnection(int socket) {
  const Clock::time_point start = Clock::now();
  try {
    std::vector<std::uint8_t> bytes(record::kAccessRecordSize);
    const std::size_t received =
        ReadRecord(socket, bytes.data(), bytes.size(), start + kRecordReadTime);
    if (received > 0) {
      const Rs485AccessRecord record =
          Rs485AccessRecord::Decode(bytes.data(), received);
      Rs485ReplyRecord reply;
      // A frame length beyond the record would send a frame other than
      // the one the client meant.
      if (record.kind == Rs485AccessRecord::Kind::kInvalid ||
          record.channelNo < 1 || record.channelNo > channels_.size() ||
          (record.kind == Rs485AccessRecord::Kind::kCommand &&
           record.frameLength > record::kMaxFrameBytes)) {
        LoggerLog::DebugFormat(kTag,
                               "Malformed record: %z bytes, length field %u, "
                               "channel %u, frame length %hu",
                               received, record.lengthField, record.channelNo,
                               record.frameLength);
        reply.status = reply_status::kMalformedRecord;
      } else {
        reply =
            channels_[record.channelNo - 1]->Carry(record, start + kReplyTime);
      }
      WriteReply(socket, reply.Encode(), start + kReplyTime);
    }
  } catch (...) {
    // Out of memory. Closing without a reply would read as status 0.
    try {
      Rs485ReplyRecord failed;
      failed.status = reply_status::kPortFailed;
      WriteReply(socket, failed.Encode(), start + kReplyTime);
    } catch (...) {
    }
  }
  close(socket);
}

void BusletServer::ConnectionEnded() {
  std::lock_guard<std::mutex> lock(activeMutex_);
  if (--active_ == 0) activeEnded_.notify_all();
}

bool BusletServer::Close(std::chrono::milliseconds limit) {
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    struct stat current;
    // Another server may have taken the path since; its file stays.
    if (stat(socketPath_.c_str(), &current) == 0 &&
        current.st_ino == socketInode_) {
      unlink(socketPath_.c_str());
    }
  }
  std::unique_lock<std::mutex> lock(activeMutex_);
  return activeEnded_.wait_for(lock, limit, [this] { return active_ == 0; });
}

}  // namespace tool
