#ifndef TOOL_SETLET_LINE_SERVICES_H_
#define TOOL_SETLET_LINE_SERVICES_H_

#include <Poco/TemporaryFile.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "setlet/child_process.h"

namespace tool::setlet {

// Buslet carrying a serial port as channel 1, and a device-setting service
// behind it, for the duration of one setlet command: what an installer
// would otherwise start by hand where neither runs. Both run as
// ChildProcess, in process groups of their own. Buslet's settings go into a
// temporary file removed with this object. One Start per object, on one
// thread; the destructor stops whatever Start left running.
class LineServices {
 public:
  // The socket the services use unless their settings say otherwise.
  static constexpr char kDefaultSocketPath[] =
      "/mnt/system/orvanecom/orvane.com";
  static constexpr int kDefaultPort = 8084;

  // `busletPath` and `servicePath` are the executables; `socketPath` the
  // communication socket given to Buslet, `port` the service's command
  // port.
  LineServices(std::string busletPath, std::string servicePath,
               std::string socketPath = kDefaultSocketPath,
               int port = kDefaultPort);
  ~LineServices();

  LineServices(const LineServices&) = delete;
  LineServices& operator=(const LineServices&) = delete;

  // Starts Buslet with `tty` as channel 1 and waits for its socket, then
  // the service, and waits until it takes connections on the port, within
  // `timeout` in all. Returns false with the reason in `*error` when either
  // exits or stays unready, or when `interrupted` is set meanwhile; what
  // was started is then stopped again.
  bool Start(const std::string& tty, const std::atomic<bool>& interrupted,
             std::chrono::milliseconds timeout, std::string* error);

  // Stops the service, then Buslet, each with SIGTERM and, should it
  // outlast its orderly stop, SIGKILL; waits for both. Idempotent.
  void Stop();

  // Whether something takes TCP connections on 127.0.0.1:`port`.
  static bool PortAnswers(int port);

  // The first of `directories` that holds `name`, as its path; empty when
  // none does.
  static std::string FindExecutable(
      const std::string& name, const std::vector<std::string>& directories);
  // Where setlet looks for Buslet and the services: beside its own
  // executable, then where their packages install them.
  static std::vector<std::string> SearchDirectories();

 private:
  // Stops what runs and returns false with `message` as the error.
  bool Fail(const std::string& message, std::string* error);
  bool WriteSettings(const std::string& tty, std::string* error) const;
  // Why Buslet exited at its start.
  std::string BusletFailure();
  bool SocketAnswers() const;

  const std::string busletPath_;
  const std::string servicePath_;
  const std::string socketPath_;
  const int port_;
  const Poco::TemporaryFile settings_;
  std::optional<ChildProcess> buslet_;
  std::optional<ChildProcess> service_;
};

}  // namespace tool::setlet

#endif  // TOOL_SETLET_LINE_SERVICES_H_
