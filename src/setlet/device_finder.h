#ifndef TOOL_SETLET_DEVICE_FINDER_H_
#define TOOL_SETLET_DEVICE_FINDER_H_

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "setlet/device_settings.h"
#include "setlet/scan_plan.h"
#include "setlet/service_client.h"

namespace tool::setlet {

// One scan request as it went.
struct ScanRecord {
  ScanRequest request;
  int probes = 0;
  double seconds = 0;
  bool found = false;
};

struct ChannelResult {
  int channel = 0;
  std::optional<DeviceSettings> found;
  std::vector<ScanRecord> scans;
  // Every planned request was sent.
  bool exhausted = false;
};

struct FindResult {
  // In channel order.
  std::vector<ChannelResult> channels;
  // The service stopped answering, or refused a request (its message).
  bool serviceLost = false;
  std::string refusal;
  bool interrupted = false;
  int plannedProbes = 0;
  double seconds = 0;
};

// Where a find stands, for the progress line.
struct FindProgress {
  std::string line;  // the line setting of the request sent last
  int probesDone = 0;
  int probesPlanned = 0;
  double elapsedSeconds = 0;
  double worstLeftSeconds = 0;
};

// Drives the service's scan command over the channels at the same time,
// one request at a time per channel, until a device is found (or, with
// `all`, each channel's device) or the plan is exhausted. Requests under
// way always end; none starts once the find should stop. One Run per
// object; Run blocks and calls `onProgress` from the calling thread only.
class DeviceFinder {
 public:
  DeviceFinder(ServiceClient& client, Service service, FindOptions options,
               const std::atomic<bool>& interrupted);

  FindResult Run(const std::function<void(const FindProgress&)>& onProgress);

 private:
  ServiceClient& client_;
  const Service service_;
  const FindOptions options_;
  const std::atomic<bool>& interrupted_;
};

}  // namespace tool::setlet

#endif  // TOOL_SETLET_DEVICE_FINDER_H_
