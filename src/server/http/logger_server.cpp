#include "server/http/logger_server.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timespan.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "log/logger_log.h"
#include "server/http/watched_http_connection_factory.h"

namespace tool {
namespace {

constexpr char kTag[] = "LoggerServer";
constexpr int kListenBacklog = 64;
// How long Stop lets requests in progress finish, and then how long it
// waits for aborted connections to end.
constexpr auto kRequestFinishTime = std::chrono::milliseconds(500);
constexpr auto kAbortTime = std::chrono::milliseconds(200);
// How often the deadlines are checked, and so how late a connection may be
// shut down.
constexpr auto kCheckInterval = std::chrono::milliseconds(100);
// Threads kept while no request comes, and how long others are kept idle.
constexpr int kIdleThreads = 2;
constexpr int kThreadIdleSeconds = 60;
// The stack of a server thread, whatever the process's stack limit. With
// request bodies nested at most 64 levels deep, the heaviest accepted
// request touches at most 32 KiB of it on x86-64, 68 KiB with
// AddressSanitizer and 16 KiB on armhf (http_stack_use_test;
// docs/performance.md): 256 KiB keeps more than three times that.
constexpr int kThreadStackBytes = 256 * 1024;

// How long a server thread waits for a connection before it looks for a
// stop again. The library's stop wakes only the threads waiting at that
// moment; one that was on its way to its wait, or had just been started for
// a connection, sees the stop only when this wait ends. The last waiting
// thread wakes this often while the server runs.
constexpr auto kDispatcherIdleTime = std::chrono::milliseconds(250);
// How long after it began Stop waits for the server threads to become idle:
// beyond the finish, abort and dispatcher idle times.
constexpr auto kThreadsEndTime = std::chrono::milliseconds(800);

// Pools whose threads were still executing a command that Stop cut off.
// Destroying such a pool would join each busy thread for up to 10 s, in a
// stop or at the exit, so they are kept, never destroyed, and freed once
// idle. Guarded by RetiredPoolsMutex.
std::vector<std::unique_ptr<Poco::ThreadPool>>& RetiredPools() {
  static auto* const pools = new std::vector<std::unique_ptr<Poco::ThreadPool>>;
  return *pools;
}

std::mutex& RetiredPoolsMutex() {
  static auto* const mutex = new std::mutex;
  return *mutex;
}

void KeepRetired(std::unique_ptr<Poco::ThreadPool> pool) {
  std::lock_guard<std::mutex> lock(RetiredPoolsMutex());
  RetiredPools().push_back(std::move(pool));
}

// Nothing starts on a retired pool again, so one found idle stays idle, and
// its threads end at once.
void FreeIdleRetiredPools() {
  std::lock_guard<std::mutex> lock(RetiredPoolsMutex());
  std::vector<std::unique_ptr<Poco::ThreadPool>>& pools = RetiredPools();
  pools.erase(std::remove_if(pools.begin(), pools.end(),
                             [](const std::unique_ptr<Poco::ThreadPool>& pool) {
                               return pool->used() == 0;
                             }),
              pools.end());
}

}  // namespace

LoggerServer::LoggerServer(Poco::UInt16 port,
                           const ReceiveRequestCommandExecutor& executor,
                           std::chrono::milliseconds requestTime)
    : port_(port), executor_(executor), requestTime_(requestTime) {}

LoggerServer::~LoggerServer() { Stop(); }

void LoggerServer::Start() {
  if (server_) return;
  // The library's port constructor also sets SO_REUSEPORT, which would let a
  // second instance share the port and take half of the requests. Reusing
  // the address alone still allows a quick restart after a stop.
  Poco::Net::ServerSocket socket;
  socket.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), port_),
              /*reuseAddress=*/true, /*reusePort=*/false);
  socket.listen(kListenBacklog);
  auto watchdog =
      std::make_shared<ConnectionWatchdog>(requestTime_, kCheckInterval);
  watchdog->Start();
  auto threads = std::make_unique<Poco::ThreadPool>(
      kIdleThreads, kMaxThreads, kThreadIdleSeconds, kThreadStackBytes);
  Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams();
  params->setMaxThreads(kMaxThreads);
  params->setMaxQueued(kMaxQueued);
  params->setThreadIdleTime(
      Poco::Timespan(std::chrono::microseconds(kDispatcherIdleTime).count()));
  // Made aside, so that a failed start leaves no server on a freed pool.
  auto server = std::make_unique<Poco::Net::TCPServer>(
      new WatchedHttpConnectionFactory(params, executor_, watchdog), *threads,
      socket, params);
  server->start();
  threads_ = std::move(threads);
  server_ = std::move(server);
  watchdog_ = std::move(watchdog);
  socket_ = socket;
}

void LoggerServer::Stop() {
  if (!server_) return;
  const auto threadsDeadline =
      std::chrono::steady_clock::now() + kThreadsEndTime;
  // The server's accepting thread waits for connections in 250 ms steps and
  // sees the stop only when its step ends. Shut down, the listening socket
  // ends the step at once; the accepts it then refuses until the stop is
  // seen are a few microseconds of the stop.
  try {
    socket_.impl()->shutdownReceive();
  } catch (const Poco::Exception&) {
    // The stop then waits for the step, as it would without the shutdown.
  }
  server_->stop();
  // A request still running when the process ends would reply and log
  // while logging is torn down. Idle keep-alive connections and requests
  // that take longer are aborted.
  if (!AwaitConnectionsEnd(kRequestFinishTime)) {
    watchdog_->ShutDownAll();
    AwaitConnectionsEnd(kAbortTime);
  }
  watchdog_->Stop();
  server_.reset();
  socket_ = Poco::Net::ServerSocket();
  watchdog_.reset();
  EndThreads(threadsDeadline);
}

void LoggerServer::EndThreads(std::chrono::steady_clock::time_point deadline) {
  int busy = threads_->used();
  while (busy > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    busy = threads_->used();
  }
  if (busy > 0) {
    LoggerLog::Warn(kTag, "Stop left " + std::to_string(busy) +
                              " server threads executing");
    KeepRetired(std::move(threads_));
  } else {
    // Idle threads end at once: nothing is left to join at the exit.
    threads_->stopAll();
    threads_.reset();
  }
  // Those of earlier stops whose commands have ended since.
  FreeIdleRetiredPools();
}

bool LoggerServer::AwaitConnectionsEnd(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (server_->currentConnections() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

Poco::UInt16 LoggerServer::GetPort() const {
  return server_ ? server_->port() : 0;
}

int LoggerServer::CurrentConnections() const {
  return server_ ? server_->currentConnections() : 0;
}

}  // namespace tool
