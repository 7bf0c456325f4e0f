/*
 * Turns the request's lists into the scan plan that DeviceScanCommand works through. The plan has
 * one line per pair of baud-rate and serial-parameter settings, and each line carries the whole
 * address list.
 */
#include "command/weather/scan_request_command.h"

#include <iterator>
#include <vector>

#include "command/weather/check_connection_request_command.h"
#include "command/weather/skylet_profile.h"
#include "protocol/protocol_backend.h"
#include "rs485/device_line_tables.h"

namespace tool::skylet {
namespace {

constexpr char kTag[] = "ScanRequestCommand";

constexpr SettingRange kAddresses = kModbusRtu.addressRange;

// The default address list is every address of the Modbus range, in ascending order.
std::vector<int> AllAddresses() {
  std::vector<int> addresses;
  for (int address = kAddresses.min; address <= kAddresses.max; ++address) {
    addresses.push_back(address);
  }
  return addresses;
}

}  // namespace

const char* ScanRequestCommand::LogTag() const { return kTag; }

bool ScanRequestCommand::MakePlan(Plan* plan, std::string* message) const {
  std::vector<int> baudrates;
  std::vector<int> addresses;
  std::vector<int> params;
  // The first item that fails to read ends planning with false, and later items are not read.
  if (!ReadCommonItems("1", "5", "6", plan, message) ||
      !ReadList("2", kSkyletProfile.lineSettings.baudrate,
                {std::begin(kScanBaudrateOrder), std::end(kScanBaudrateOrder)},
                &baudrates, message) ||
      !ReadList("3", kAddresses, AllAddresses(), &addresses, message) ||
      !ReadList("4", kSkyletProfile.lineSettings.param,
                {std::begin(kScanParamOrder), std::end(kScanParamOrder)},
                &params, message)) {
    return false;
  }
  // Baud rate is the outer loop. With "2" = "2" and "4" = "0,1", the lines are (2,0) then (2,1),
  // each over the full address list.
  for (int baudrate : baudrates) {
    for (int param : params) {
      plan->lines.push_back({&kModbusRtu, baudrate, param, addresses});
    }
  }
  return true;
}

std::shared_ptr<ByteDataHolder> ScanRequestCommand::CreateProbe(
    const ProtocolBackend&, int address) const {
  return CheckConnectionRequestCommand::CreateProbe(address);
}

}  // namespace tool::skylet
