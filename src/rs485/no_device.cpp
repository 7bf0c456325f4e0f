/*
 * Every device-setting operation here is a no-op that reports failure: nothing is sent or stored,
 * the getters return default-constructed settings, and a pause returns false at once, so a
 * caller's wait loops end without sleeping.
 */
#include "rs485/no_device.h"

namespace tool {

bool NoDevice::DeviceSettingConnection(const DeviceConnectionParams&,
                                       const std::vector<const std::uint8_t*>&,
                                       const std::vector<int>&) {
  return false;
}

bool NoDevice::DeviceSettingConnectionUntilSuccess(
    const DeviceConnectionParams&, const std::vector<const std::uint8_t*>&,
    const std::vector<int>&) {
  return false;
}

// Still writes `*sent` before returning -1, so a caller reading the count sees 0; `sent` must not
// be null.
int NoDevice::ProbeUntilAnswered(const DeviceConnectionParams&, int,
                                 const std::vector<int>&,
                                 const std::vector<const std::uint8_t*>&,
                                 const std::vector<int>&,
                                 const std::function<bool()>&, int* sent) {
  *sent = 0;
  return -1;
}

void NoDevice::SetConnectedParams(const DeviceConnectionParams&) {}

DeviceConnectionParams NoDevice::GetConnectedParams() const { return {}; }

void NoDevice::SetUpdatedParams(const DeviceConnectionParams&) {}

DeviceConnectionParams NoDevice::GetUpdatedParams() const { return {}; }

bool NoDevice::PauseUnlessStopped(int) { return false; }

}  // namespace tool
