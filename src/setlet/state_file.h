#ifndef TOOL_SETLET_STATE_FILE_H_
#define TOOL_SETLET_STATE_FILE_H_

#include <optional>
#include <string>

#include "setlet/device_settings.h"

namespace tool::setlet {

// The device that the last find or check found, kept between runs in
// $XDG_CACHE_HOME/setlet/state.json (or ~/.cache/...): no service command
// tells its connected settings. Not safe against two setlets writing at
// once; the last one wins.
class StateFile {
 public:
  // The file's path; empty when neither variable is set.
  static std::string Path();

  // Writes the device with the service and the time. Returns false when
  // the file cannot be written.
  static bool Save(Service service, const DeviceSettings& device);
  // The device kept for `service`; empty when there is none, the file is
  // unreadable, or it was kept for the other service.
  static std::optional<DeviceSettings> Load(Service service);
};

}  // namespace tool::setlet

#endif  // TOOL_SETLET_STATE_FILE_H_
