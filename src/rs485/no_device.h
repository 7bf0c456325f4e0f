#ifndef TOOL_RS485_NO_DEVICE_H_
#define TOOL_RS485_NO_DEVICE_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "rs485/device_connection_params.h"
#include "rs485/device_setting_interface.h"

namespace tool {

// The device-setting operations of code that never reaches a device, such
// as the reply to a request that failed before its command was made: they
// send nothing, report failure, store nothing and do not pause.
//
// Stateless; safe from any thread.
class NoDevice : public DeviceSettingInterface {
 public:
  NoDevice() = default;
  ~NoDevice() override = default;

  // False.
  bool DeviceSettingConnection(const DeviceConnectionParams& params,
                               const std::vector<const std::uint8_t*>& datalist,
                               const std::vector<int>& sizelist) override;
  bool DeviceSettingConnectionUntilSuccess(
      const DeviceConnectionParams& params,
      const std::vector<const std::uint8_t*>& datalist,
      const std::vector<int>& sizelist) override;

  // -1, with `*sent` set to 0.
  int ProbeUntilAnswered(const DeviceConnectionParams& params,
                         int lineTimeoutMs, const std::vector<int>& addresses,
                         const std::vector<const std::uint8_t*>& datalist,
                         const std::vector<int>& sizelist,
                         const std::function<bool()>& keepGoing,
                         int* sent) override;

  // The setters keep nothing; the getters return the default settings.
  void SetConnectedParams(const DeviceConnectionParams& params) override;
  DeviceConnectionParams GetConnectedParams() const override;
  void SetUpdatedParams(const DeviceConnectionParams& params) override;
  DeviceConnectionParams GetUpdatedParams() const override;

  // False, at once, as after a stop of the service.
  bool PauseUnlessStopped(int milliseconds) override;
};

}  // namespace tool

#endif  // TOOL_RS485_NO_DEVICE_H_
