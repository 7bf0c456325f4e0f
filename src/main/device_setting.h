#ifndef TOOL_MAIN_DEVICE_SETTING_H_
#define TOOL_MAIN_DEVICE_SETTING_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/device_setting_runner.h"
#include "main/parameter_store.h"
#include "main/stop_signal.h"
#include "rs485/byte_data_holder.h"
#include "rs485/channel_controller_set.h"
#include "rs485/device_connection_params.h"
#include "rs485/device_setting_interface.h"
#include "rs485/port_com_params.h"
#include "server/request/product_profile.h"

namespace tool {

// The service's device-setting operations, which its commands receive:
// frames go out through the device-setting runner on the channel
// controllers, the line settings that worked are kept in a parameter store,
// and pauses end when the service stops (EndPauses).
//
// Safe from any thread; operations on one channel run one after another,
// each holding the channel's setting mutex throughout. EndPauses and
// AllowPauses take a lock and must not be called from a signal handler.
class DeviceSetting : public DeviceSettingInterface {
 public:
  // The operations of the service that `profile` describes, carried out on
  // the controllers of `controllers` (none while the set holds none),
  // whose frames go through the communication service's socket at
  // `comSocketPath`. `profile` and `controllers` must remain live while
  // this object exists. Pauses are allowed.
  DeviceSetting(const ProductProfile& profile,
                const ChannelControllerSet& controllers,
                const std::string& comSocketPath);
  ~DeviceSetting() override = default;

  DeviceSetting(const DeviceSetting&) = delete;
  DeviceSetting& operator=(const DeviceSetting&) = delete;

  // DeviceSettingInterface.
  bool DeviceSettingConnection(const DeviceConnectionParams& params,
                               const std::vector<const std::uint8_t*>& datalist,
                               const std::vector<int>& sizelist) override;
  bool DeviceSettingConnectionUntilSuccess(
      const DeviceConnectionParams& params,
      const std::vector<const std::uint8_t*>& datalist,
      const std::vector<int>& sizelist) override;
  int ProbeUntilAnswered(const DeviceConnectionParams& params,
                         int lineTimeoutMs, const std::vector<int>& addresses,
                         const std::vector<const std::uint8_t*>& datalist,
                         const std::vector<int>& sizelist,
                         const std::function<bool()>& keepGoing,
                         int* sent) override;
  void SetConnectedParams(const DeviceConnectionParams& params) override;
  DeviceConnectionParams GetConnectedParams() const override;
  void SetUpdatedParams(const DeviceConnectionParams& params) override;
  DeviceConnectionParams GetUpdatedParams() const override;
  bool PauseUnlessStopped(int milliseconds) override;

  // Sends one frame of `length` bytes at `data` on the connection that the
  // calling device-setting operation holds open on `channel`, and blocks
  // until the service has answered. Returns the reply bytes, or empty when
  // no reply came, the frame does not fit or no connection is open.
  std::shared_ptr<ByteDataHolder> SendCommandDeviceSettingConnection(
      int channel, int address, int baudCode, const std::uint8_t* data,
      int length);

  // The service's codes for the device's serial-parameter setting `param`
  // and baud-rate setting `baudrate`; settings beyond the device's table get
  // its fallback row.
  PortComParams GetPortComParams(unsigned param) const;
  int GetPortComBaudrate(unsigned baudrate) const;

  // Ends every pause at once; until AllowPauses, every later pause returns
  // false at once.
  void EndPauses();
  void AllowPauses();

 private:
  DeviceSettingRunner runner_;
  ParameterStore params_;
  StopSignal stopSignal_;
};

}  // namespace tool

#endif  // TOOL_MAIN_DEVICE_SETTING_H_
