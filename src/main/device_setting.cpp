/*
 * Forwards each DeviceSettingInterface operation to one of three members: frame traffic and code
 * lookups to the DeviceSettingRunner, the connected and updated parameters to the ParameterStore,
 * and pauses to the StopSignal. It adds no locking or checks of its own, so each call behaves as
 * the member it reaches.
 */
#include "main/device_setting.h"

namespace tool {

// The runner takes the profile's port tables and Modbus compare length; the parameter store is
// built from the profile's check kind.
DeviceSetting::DeviceSetting(const ProductProfile& profile,
                             const ChannelControllerSet& controllers,
                             const std::string& comSocketPath)
    : runner_(controllers, profile.portComTables, profile.modbusCompareLength,
              comSocketPath),
      params_(profile.checkKind) {}

bool DeviceSetting::DeviceSettingConnection(
    const DeviceConnectionParams& params,
    const std::vector<const std::uint8_t*>& datalist,
    const std::vector<int>& sizelist) {
  // kFirstFailure: every frame must get an accepted reply, and the first missing or rejected one
  // ends the run with false.
  return runner_.SendFrames(DeviceSettingRunner::Until::kFirstFailure, params,
                            datalist, sizelist);
}

bool DeviceSetting::DeviceSettingConnectionUntilSuccess(
    const DeviceConnectionParams& params,
    const std::vector<const std::uint8_t*>& datalist,
    const std::vector<int>& sizelist) {
  // kFirstSuccess: frames are tried in order until one gets an accepted reply, and only the last
  // one tried decides the result.
  return runner_.SendFrames(DeviceSettingRunner::Until::kFirstSuccess, params,
                            datalist, sizelist);
}

int DeviceSetting::ProbeUntilAnswered(
    const DeviceConnectionParams& params, int lineTimeoutMs,
    const std::vector<int>& addresses,
    const std::vector<const std::uint8_t*>& datalist,
    const std::vector<int>& sizelist, const std::function<bool()>& keepGoing,
    int* sent) {
  // Returns the runner's answer: the index of the accepted probe, or -1; `sent` counts probes that
  // went out.
  return runner_.ProbeUntilAnswered(params, lineTimeoutMs, addresses, datalist,
                                    sizelist, keepGoing, sent);
}

void DeviceSetting::SetConnectedParams(const DeviceConnectionParams& params) {
  params_.SetConnectedParams(params);
}

DeviceConnectionParams DeviceSetting::GetConnectedParams() const {
  return params_.GetConnectedParams();
}

void DeviceSetting::SetUpdatedParams(const DeviceConnectionParams& params) {
  params_.SetUpdatedParams(params);
}

DeviceConnectionParams DeviceSetting::GetUpdatedParams() const {
  return params_.GetUpdatedParams();
}

bool DeviceSetting::PauseUnlessStopped(int milliseconds) {
  // The result comes from the StopSignal, so it turns false for every pause once EndPauses has
  // run.
  return stopSignal_.PauseUnlessStopped(milliseconds);
}

std::shared_ptr<ByteDataHolder>
DeviceSetting::SendCommandDeviceSettingConnection(int channel, int address,
                                                  int baudCode,
                                                  const std::uint8_t* data,
                                                  int length) {
  return runner_.SendCommandDeviceSettingConnection(channel, address, baudCode,
                                                    data, length);
}

PortComParams DeviceSetting::GetPortComParams(unsigned param) const {
  return runner_.GetPortComParams(param);
}

int DeviceSetting::GetPortComBaudrate(unsigned baudrate) const {
  return runner_.GetPortComBaudrate(baudrate);
}

// Raise ends pauses in progress; Reset in AllowPauses lets later pauses wait their full time
// again.
void DeviceSetting::EndPauses() { stopSignal_.Raise(); }

void DeviceSetting::AllowPauses() { stopSignal_.Reset(); }

}  // namespace tool
