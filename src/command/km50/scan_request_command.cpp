/*
 * Supplies the KM50 scan's plan and probes to DeviceScanCommand. MakePlan reads the channel,
 * protocol, baud, address and parameter lists. It expands them into one plan line for each
 * protocol, baud code and parameter setting, each line carrying the addresses to probe. The probes
 * come from the check command's CreateProbe with the address as decimal text. Each device found is
 * described with its protocol number added.
 */
#include "command/km50/scan_request_command.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "command/km50/check_connection_request_command.h"
#include "command/km50/wattlet_profile.h"
#include "protocol/protocol_backend.h"
#include "rs485/device_line_tables.h"

namespace tool::wattlet {
namespace {

constexpr char kTag[] = "ScanRequestCommand";

// The protocols by their item value, which is their stored number.
constexpr SettingRange kProtocols = {
    0, static_cast<int>(std::size(kProtocolBackends)) - 1};

// Node 1 is the factory setting and node 0 the least likely.
constexpr int kFirstDefaultAddress = 1;

// Lists kFirstDefaultAddress and up first, then the addresses below it. For 0 to 99 this gives 1
// to 99, then 0. For 1 to 247 the second loop adds nothing.
std::vector<int> DefaultAddresses(SettingRange range) {
  std::vector<int> addresses;
  for (int address = std::max(range.min, kFirstDefaultAddress);
       address <= range.max; ++address) {
    addresses.push_back(address);
  }
  // The min with range.max + 1 keeps a range that ends below 1 from listing addresses past its
  // end; 0 to 0 yields just 0.
  for (int address = range.min;
       address < std::min(kFirstDefaultAddress, range.max + 1); ++address) {
    addresses.push_back(address);
  }
  return addresses;
}

}  // namespace

const char* ScanRequestCommand::LogTag() const { return kTag; }

bool ScanRequestCommand::MakePlan(Plan* plan, std::string* message) const {
  std::vector<int> protocols;
  std::vector<int> baudrates;
  std::vector<int> params;
  // Items 1, 6 and 7 go to ReadCommonItems. Each list is bounded by its range, with its scan-order
  // table passed as the default, and any failure leaves its reason in `message`.
  if (!ReadCommonItems("1", "6", "7", plan, message) ||
      !ReadList("2", kProtocols,
                {std::begin(kScanProtocolOrder), std::end(kScanProtocolOrder)},
                &protocols, message) ||
      !ReadList("3", kWattletProfile.lineSettings.baudrate,
                {std::begin(kScanBaudrateOrder), std::end(kScanBaudrateOrder)},
                &baudrates, message) ||
      !ReadList("5", kWattletProfile.lineSettings.param,
                {std::begin(kScanParamOrder), std::end(kScanParamOrder)},
                &params, message)) {
    return false;
  }
  // A given address must suit one of the protocols searched.
  SettingRange given = ProtocolBackendFor(protocols.front()).addressRange;
  // The address bound is the span of the searched protocols' ranges: 0 to 99 and 1 to 247 give 0
  // to 247. Each address is then filtered by protocol below.
  for (int protocol : protocols) {
    const SettingRange range = ProtocolBackendFor(protocol).addressRange;
    given.min = std::min(given.min, range.min);
    given.max = std::max(given.max, range.max);
  }
  std::vector<int> givenAddresses;
  // No default is passed here; when item 4 is absent, each protocol's own default addresses are
  // used instead.
  if (!ReadList("4", given, {}, &givenAddresses, message)) return false;
  for (int protocol : protocols) {
    const ProtocolBackend& backend = ProtocolBackendFor(protocol);
    std::vector<int> addresses;
    // Given addresses are kept only where the backend's range holds them. With both protocols and
    // address 150, only Modbus gets lines.
    if (HasItem("4")) {
      for (int address : givenAddresses) {
        if (backend.addressRange.Contains(address)) {
          addresses.push_back(address);
        }
      }
    } else {
      addresses = DefaultAddresses(backend.addressRange);
    }
    // A protocol with no fitting address gets no plan lines at all.
    if (addresses.empty()) continue;
    // Lines are pushed by protocol, then baud code, then parameter setting, in list order. Two
    // protocols, six baud codes and twelve parameter settings give up to 144 lines.
    for (int baudrate : baudrates) {
      for (int param : params) {
        plan->lines.push_back({&backend, baudrate, param, addresses});
      }
    }
  }
  return true;
}

std::shared_ptr<ByteDataHolder> ScanRequestCommand::CreateProbe(
    const ProtocolBackend& backend, int address) const {
  // The address is passed as decimal text, the form a check request's address item takes.
  return CheckConnectionRequestCommand::CreateProbe(backend,
                                                    std::to_string(address));
}

void ScanRequestCommand::DescribeDevice(const DeviceConnectionParams& found,
                                        SimpleElement* device) const {
  DeviceScanCommand::DescribeDevice(found, device);
  // The protocol number is added after the attributes written by the base class.
  device->SetAttribute("protocol", std::to_string(found.checkKind));
}

}  // namespace tool::wattlet
