#ifndef TOOL_BUSLET_BUSLET_SERVER_H_
#define TOOL_BUSLET_BUSLET_SERVER_H_

#include <Poco/ThreadPool.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "buslet/buslet_channel.h"
#include "buslet/buslet_settings.h"

namespace tool {

// Buslet's socket side: it listens on the communication service's socket,
// reads one access record per connection, has the record's channel carry it
// and writes one reply record before it closes the connection, as the
// services expect of the gateway's own service.
//
// Connections are served on a thread pool, so that the channels work in
// parallel; while nothing comes, Run sleeps in poll without a time-out.
// Every reply is written within kReplyTime of the connection, below the
// clients' own 10 s limit; a client that sends less than a record gets a
// malformed-record reply when its read time is over. A client that comes
// while every thread is taken is answered busy by Run's own loop once its
// record is in, or after a short read time, without holding up the loop.
//
// Listen, Run and Close belong to one thread; Stop may be called from any
// thread or a signal handler.
class BusletServer {
 public:
  static constexpr std::chrono::milliseconds kRecordReadTime{2000};
  static constexpr std::chrono::milliseconds kReplyTime{8500};
  static constexpr int kMaxConnections = 16;

  // `channels[i]` drives channel i + 1.
  BusletServer(
      std::string socketPath,
      const std::array<SerialPortOptions, BusletSettings::kChannels>& channels);
  virtual ~BusletServer();

  BusletServer(const BusletServer&) = delete;
  BusletServer& operator=(const BusletServer&) = delete;

  // Creates the socket's directory when it is missing, replaces a socket
  // file that nobody listens on, and listens. False, with `error`, when the
  // path is in use by a live server or cannot be bound.
  bool Listen(std::string* error);

  // Serves connections until Stop. While it waits, the thread's signal mask
  // is `waitMask` when given, so that signals blocked elsewhere are taken
  // only here. Returns at once without Listen.
  void Run(const sigset_t* waitMask = nullptr);

  // Ends Run. Async-signal-safe.
  void Stop() noexcept;

  // Stops listening and removes the socket file if it is still ours; then
  // waits up to `limit` for the connections in progress. Whether they all
  // ended.
  bool Close(std::chrono::milliseconds limit);

 private:
  class Connection;

  // A client answered busy, whose record Run's loop reads and drops.
  struct BusyClient {
    int socket;
    std::size_t received;
    std::chrono::steady_clock::time_point until;
  };

  void Accept();
  // Reads what the busy clients sent (`ready` holds their poll results, in
  // order) and answers those whose record is in or whose time is over.
  void ServeBusyClients(const pollfd* ready);
  static void AnswerBusy(int socket);
  // Reads the record of an accepted connection and answers it.
  void ServeConnection(int socket);
  void ConnectionEnded();

  const std::string socketPath_;
  std::array<std::unique_ptr<BusletChannel>, BusletSettings::kChannels>
      channels_;
  int listenFd_ = -1;
  ino_t socketInode_ = 0;
  int wakeFds_[2] = {-1, -1};
  Poco::ThreadPool threads_;
  std::vector<BusyClient> busyClients_;  // Run's thread only

  std::mutex activeMutex_;
  std::condition_variable activeEnded_;
  int active_ = 0;  // guarded by activeMutex_
};

}  // namespace tool

#endif  // TOOL_BUSLET_BUSLET_SERVER_H_
