#ifndef TOOL_SETLET_SCAN_PLAN_H_
#define TOOL_SETLET_SCAN_PLAN_H_

#include <vector>

#include "setlet/device_settings.h"

namespace tool::setlet {

// What a find searches; empty lists take the service's defaults.
struct FindOptions {
  std::vector<int> channels;
  std::vector<int> addresses;
  std::vector<int> bauds;
  std::vector<int> params;
  // Wattlet's protocols.
  std::vector<int> protocols;
  // 0: each line setting's DefaultLineTimeoutMs.
  int lineTimeoutMs = 0;
  bool all = false;
};

// One scan request: one line setting (channel, protocol, baud, param; the
// address unused) and a block of up to ten addresses.
struct ScanRequest {
  DeviceSettings line;
  std::vector<int> addresses;
  int lineTimeoutMs = 0;
};

// The scan requests of a find, in the service's own round order: the
// addresses up to 10 (and CompoWay/F node 0) at every line setting first,
// then the next ten of the others at every line setting, and so on. Pure
// functions of their arguments.
class ScanPlan {
 public:
  // The channels a find searches, given or the services' 1, 2, 3.
  static std::vector<int> Channels(const FindOptions& options);

  // The requests of one channel, in order.
  static std::vector<ScanRequest> ForChannel(Service service,
                                             const FindOptions& options,
                                             int channel);
};

// "1-10", "11,13,15": a list as the scan's items take it.
std::string ListText(const std::vector<int>& values);

}  // namespace tool::setlet

#endif  // TOOL_SETLET_SCAN_PLAN_H_
