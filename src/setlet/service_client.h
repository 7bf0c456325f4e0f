#ifndef TOOL_SETLET_SERVICE_CLIENT_H_
#define TOOL_SETLET_SERVICE_CLIENT_H_

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "setlet/device_settings.h"

namespace tool::setlet {

// A service's answer to one command.
struct CommandReply {
  bool success = false;
  // The detail of a refused request (code 400): the request was not
  // executed. 0 and empty otherwise.
  int code = 0;
  std::string message;
  // A scan's devices in the check command's numbering, and its figures.
  std::vector<DeviceSettings> devices;
  int probes = 0;
  double seconds = 0;
};

// A client of the device-setting service's command port, as any HTTP
// client is: one connection per command. Safe to use from several threads
// at once.
class ServiceClient {
 public:
  using Items = std::vector<std::pair<std::string, std::string>>;

  explicit ServiceClient(std::string host = "127.0.0.1", int port = 8084);

  // Posts `command` with `items` (requestData items by their x) and waits
  // up to `timeout` for the reply. Returns false when no service answered
  // with a reply document: connection refused, closed or timed out.
  bool Post(const std::string& command, const Items& items,
            std::chrono::milliseconds timeout, CommandReply* reply);

  // Finds out which service answers: a scan of the weather sensor on
  // channel 0 is refused by Skylet naming the item, unsent; Wattlet does
  // not know the command. Returns false when nothing answers or the answer
  // is neither's.
  bool Detect(Service* service);

 private:
  const std::string host_;
  const int port_;
  std::atomic<int> nextId_{1};
};

}  // namespace tool::setlet

#endif  // TOOL_SETLET_SERVICE_CLIENT_H_
