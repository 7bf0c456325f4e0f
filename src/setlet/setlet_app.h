#ifndef TOOL_SETLET_SETLET_APP_H_
#define TOOL_SETLET_SETLET_APP_H_

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "setlet/command_line.h"
#include "setlet/device_finder.h"
#include "setlet/line_services.h"
#include "setlet/service_client.h"

namespace tool::setlet {

// One run of setlet: the command line's command against the service on the
// port, its report on stdout (text or one JSON document) and stderr, and
// its exit status. `interrupted` is set by the SIGINT handler; the run
// stops at the next safe point. One Run per object, on one thread.
class SetletApp {
 public:
  SetletApp(ServiceClient& client, const std::atomic<bool>& interrupted);

  // Returns the exit status.
  int Run(const std::vector<std::string>& arguments);

 private:
  enum class CheckOutcome { kAnswered, kSilent, kRefused, kNoService };

  int Dispatch();
  // --tty: starts Buslet and the service into `line` unless a service
  // answers on the port already. Returns kDone, or the exit status.
  int StartLineServices(std::optional<LineServices>* line);
  int RunCheck();
  int RunFind(std::optional<DeviceSettings>* found);
  // Runs a find with `options` and checks the device found, which makes it
  // the service's connected settings; kDone with `found` set, or the exit
  // status with its message given.
  int Search(const FindOptions& options, std::optional<DeviceSettings>* found);
  int RunSet(const DeviceSettings& device);
  // After an update or a restart that failed or went unverified: where the
  // device answers now, at `updated`, at `old`, or else in the first round
  // of a find on its channel.
  int Locate(const DeviceSettings& old, const DeviceSettings& updated);
  // Reports the device found at `place` after a cut-off: kDone when that is
  // `updated`.
  int Located(const DeviceSettings& old, const DeviceSettings& updated,
              const DeviceSettings& place);

  CheckOutcome Check(const DeviceSettings& device);
  // Posts a device command other than check; false when no service
  // answered (exit status set).
  bool Command(const std::string& command, const ServiceClient::Items& items,
               std::chrono::milliseconds timeout, CommandReply* reply);
  bool ValidSettings(const DeviceSettings& device, std::string* error) const;

  Poco::JSON::Object::Ptr DeviceJson(const DeviceSettings& device) const;
  std::string Describe(const DeviceSettings& device) const;
  void Say(const std::string& text);
  // The message goes to stderr and into the report; returns `status`.
  int Fail(int status, const std::string& message);
  void ReportFind(const FindResult& result);

  ServiceClient& client_;
  const std::atomic<bool>& interrupted_;
  Options options_;
  Service service_ = Service::kSkylet;
  Poco::JSON::Object::Ptr report_;
  Poco::JSON::Array::Ptr checks_;
};

}  // namespace tool::setlet

#endif  // TOOL_SETLET_SETLET_APP_H_
