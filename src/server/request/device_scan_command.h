#ifndef TOOL_SERVER_REQUEST_DEVICE_SCAN_COMMAND_H_
#define TOOL_SERVER_REQUEST_DEVICE_SCAN_COMMAND_H_

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protocol/protocol_backend.h"
#include "rs485/byte_data_holder.h"
#include "rs485/device_connection_params.h"
#include "rs485/rs485_device_set_port_params_utility.h"
#include "server/reply/simple_element.h"
#include "server/request/receive_request_command.h"

namespace tool {

// The base of the commands that search for a device whose line settings
// are unknown. The service's own command says which line settings and
// addresses to try and how a probe frame looks; this class searches the
// channels in parallel, one search per channel. Almost every device sits at
// a small address, so a search goes in rounds: the first probes the
// addresses up to kLowAddresses at every line setting, in the plan's order;
// each further round the next kBlockSize of the remaining addresses, again
// at every line setting. Addresses keep their order within a round. Each
// block at one line setting is one device-setting connection, which hands
// the channel to a waiting check or update after any probe. A search ends
// at its channel's first device, at the time budget or when the service
// stops, whichever comes first.
//
// The reply is SUCCESS when a device was found and the service is not
// stopping, FAILURE otherwise; both carry a responseData element with one
// device element per device found and a scan element (probes, seconds,
// complete). A malformed request item answers FAILURE with detail code
// "400" and a message naming the item, with nothing sent. On success the
// first device found, in the order of the channels, becomes the connected
// settings.
//
// Lives for one request, on its thread; the searches of the other channels
// run on threads of their own that end before Execute returns.
class DeviceScanCommand : public ReceiveRequestCommand {
 public:
  // The item values shared by both services.
  static constexpr int kMinChannel = 1;
  static constexpr int kMaxChannel = 3;
  static constexpr int kDefaultBudgetSeconds = 120;
  static constexpr int kMaxBudgetSeconds = 600;
  // The line time-out of the scan's probes; shorter ones speed up a scan on
  // a line whose devices answer quickly.
  static constexpr int kMinLineTimeoutMs = 20;
  static constexpr int kMaxLineTimeoutMs =
      RS485DeviceSetPortParamsUtility::kDefaultTimeoutMs;
  // The addresses of the first round, and the block of each further round.
  static constexpr int kLowAddresses = 10;
  static constexpr int kBlockSize = 10;

  using ReceiveRequestCommand::ReceiveRequestCommand;

  std::shared_ptr<SendReplyCommand> Execute() final;

  // Keeps every item by its tag; a later item replaces an earlier one.
  void SetTagValue(const std::string& tag, const std::string& value) final;

 protected:
  // One line setting: the settings of one device-setting connection and the
  // addresses probed over it, in order.
  struct Line {
    const ProtocolBackend* backend;
    int baudrate;
    int param;
    std::vector<int> addresses;
  };

  // What to search: the channels, the line settings in order, the time
  // budget and the line time-out of the probes.
  struct Plan {
    std::vector<int> channels;
    std::vector<Line> lines;
    int budgetSeconds = kDefaultBudgetSeconds;
    int lineTimeoutMs = kMaxLineTimeoutMs;
  };

  // The command's log tag.
  virtual const char* LogTag() const = 0;

  // Reads the request items into `plan`. False, with `*message` naming the
  // malformed item, when one is.
  virtual bool MakePlan(Plan* plan, std::string* message) const = 0;

  // The probe frame (command bytes) for `address` in the protocol of
  // `backend`; empty when it cannot be built.
  virtual std::shared_ptr<ByteDataHolder> CreateProbe(
      const ProtocolBackend& backend, int address) const = 0;

  // Puts the attributes of a device found at `found` on its device element:
  // channel, baudrate, address and param.
  virtual void DescribeDevice(const DeviceConnectionParams& found,
                              SimpleElement* device) const;

  // For MakePlan: whether the request carries the item of `tag`.
  bool HasItem(const std::string& tag) const;

  // For MakePlan: the settings of item `tag` (ScanSettingList), each within
  // `allowed`, or `defaults` when the request lacks the item. False, with
  // `*message` set, when the item is malformed.
  bool ReadList(const std::string& tag, SettingRange allowed,
                const std::vector<int>& defaults, std::vector<int>* values,
                std::string* message) const;

  // For MakePlan: the channels of item `tag` (default 1, 2, 3), the time
  // budget of item `budgetTag` in whole seconds (default 120, at most 600)
  // and the line time-out of item `timeoutTag` in milliseconds (default and
  // at most 500, at least 20).
  bool ReadCommonItems(const std::string& tag, const std::string& budgetTag,
                       const std::string& timeoutTag, Plan* plan,
                       std::string* message) const;

 private:
  struct ChannelResult;

  // The message that refuses item `tag` and names its allowed range.
  std::string BadItemMessage(const std::string& tag,
                             SettingRange allowed) const;

  // Item `tag` as one number within `allowed`, or `fallback` when the
  // request lacks it; a list or range of numbers is malformed too.
  bool ReadNumber(const std::string& tag, SettingRange allowed, int fallback,
                  int* value, std::string* message) const;

  // Probes the addresses of `block` at `line` on `channel` over one
  // connection; true, with the device in `*result`, when one answered.
  // `*ended` is set when the budget, a stop or a failing line ended the
  // probing early.
  bool ProbeBlock(int channel, const Plan& plan, const Line& line,
                  const std::vector<int>& block,
                  const std::function<bool()>& keepGoing, ChannelResult* result,
                  bool* ended);

  // Searches one channel along `plan` until `deadline` and fills
  // `*result`.
  void SearchChannel(int channel, const Plan& plan,
                     std::chrono::steady_clock::time_point deadline,
                     ChannelResult* result);

  std::map<std::string, std::string> items_;
};

}  // namespace tool

#endif  // TOOL_SERVER_REQUEST_DEVICE_SCAN_COMMAND_H_
