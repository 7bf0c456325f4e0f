/*
 * Scans serial channels for a device that answers probe frames. Execute reads the optional request
 * items into a plan and searches each channel on its own thread under one shared deadline; the
 * first channel is searched on the request's own thread. It then gathers the results into a
 * responseData with one device element per found channel and a scan summary. Within a channel,
 * SearchChannel walks address rounds across all line settings, and ProbeBlock sends one block's
 * probes through the device interface. The first device found, in channel order, becomes the
 * connected parameters unless a stop was requested.
 */
#include "server/request/device_scan_command.h"

#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "log/logger_log.h"
#include "protocol/frame_list.h"
#include "server/reply/command_response_element.h"
#include "server/reply/response_data_element.h"
#include "protocol/scan_setting_list.h"

namespace tool {

namespace {

// Joins the channels with commas for the log; {1, 2, 3} gives "1,2,3".
std::string ChannelText(const std::vector<int>& channels) {
  std::string text;
  for (int channel : channels) {
    if (!text.empty()) text += ",";
    text += std::to_string(channel);
  }
  return text;
}

// The addresses of one line setting by round: first those up to
// kLowAddresses, then the others in blocks of kBlockSize, all in their given
// order. The first round may be empty.
std::vector<std::vector<int>> Rounds(const std::vector<int>& addresses) {
  // Starts with one round so that the low addresses always sit in round 0. If kLowAddresses were 3
  // and kBlockSize 2, the addresses 5,1,7,3,9 would give {1,3}, {5,7} and {9}.
  std::vector<std::vector<int>> rounds(1);
  std::vector<int> rest;
  for (int address : addresses) {
    (address <= DeviceScanCommand::kLowAddresses ? rounds.front() : rest)
        .push_back(address);
  }
  for (std::size_t i = 0; i < rest.size(); i += DeviceScanCommand::kBlockSize) {
    const std::size_t end =
        std::min(rest.size(), i + DeviceScanCommand::kBlockSize);
    rounds.emplace_back(rest.begin() + i, rest.begin() + end);
  }
  return rounds;
}

}  // namespace

struct DeviceScanCommand::ChannelResult {
  bool found = false;
  DeviceConnectionParams device = {};
  // Counts the frames actually sent on this channel; Execute sums these into the reply's probes
  // attribute.
  int probes = 0;
  // False when the budget or a stop ended the search before it had tried
  // every line setting.
  bool complete = true;
};

void DeviceScanCommand::SetTagValue(const std::string& tag,
                                    const std::string& value) {
  // A repeated tag keeps only its last value.
  items_[tag] = value;
}

std::string DeviceScanCommand::BadItemMessage(const std::string& tag,
                                              SettingRange allowed) const {
  const auto item = items_.find(tag);
  // A missing item reports an empty value in the message.
  return InvalidItemMessage(tag, item == items_.end() ? "" : item->second,
                            allowed);
}

bool DeviceScanCommand::HasItem(const std::string& tag) const {
  return items_.count(tag) != 0;
}

bool DeviceScanCommand::ReadList(const std::string& tag, SettingRange allowed,
                                 const std::vector<int>& defaults,
                                 std::vector<int>* values,
                                 std::string* message) const {
  const auto item = items_.find(tag);
  // An absent item takes the defaults without parsing them, so the defaults are not checked
  // against `allowed`.
  if (item == items_.end()) {
    *values = defaults;
    return true;
  }
  if (ScanSettingList::Parse(item->second, allowed.min, allowed.max, values)) {
    return true;
  }
  *message = BadItemMessage(tag, allowed);
  return false;
}

bool DeviceScanCommand::ReadNumber(const std::string& tag, SettingRange allowed,
                                   int fallback, int* value,
                                   std::string* message) const {
  std::vector<int> values;
  if (!ReadList(tag, allowed, {fallback}, &values, message)) return false;
  // A list that parses but holds more than one value is refused in the same way as a malformed
  // one.
  if (values.size() != 1) {
    *message = BadItemMessage(tag, allowed);
    return false;
  }
  *value = values.front();
  return true;
}

bool DeviceScanCommand::ReadCommonItems(const std::string& tag,
                                        const std::string& budgetTag,
                                        const std::string& timeoutTag,
                                        Plan* plan,
                                        std::string* message) const {
  // The items are read in order and && stops at the first failure, so `message` names only that
  // item. Absent items default to channels 1,2,3, kDefaultBudgetSeconds and kMaxLineTimeoutMs.
  return ReadList(tag, {kMinChannel, kMaxChannel}, {1, 2, 3}, &plan->channels,
                  message) &&
         ReadNumber(budgetTag, {1, kMaxBudgetSeconds}, kDefaultBudgetSeconds,
                    &plan->budgetSeconds, message) &&
         ReadNumber(timeoutTag, {kMinLineTimeoutMs, kMaxLineTimeoutMs},
                    kMaxLineTimeoutMs, &plan->lineTimeoutMs, message);
}

void DeviceScanCommand::DescribeDevice(const DeviceConnectionParams& found,
                                       SimpleElement* device) const {
  // checkKind is not written; only these four values reach the reply.
  device->SetAttribute("channel", std::to_string(found.channel));
  device->SetAttribute("baudrate", std::to_string(found.baudrate));
  device->SetAttribute("address", std::to_string(found.address));
  device->SetAttribute("param", std::to_string(found.param));
}

bool DeviceScanCommand::ProbeBlock(int channel, const Plan& plan,
                                   const Line& line,
                                   const std::vector<int>& block,
                                   const std::function<bool()>& keepGoing,
                                   ChannelResult* result, bool* ended) {
  FrameList frames;
  std::vector<int> addresses;
  for (int address : block) {
    const std::shared_ptr<ByteDataHolder> probe =
        CreateProbe(*line.backend, address);
    // A probe that cannot be built is logged and skipped, and its address is left out too. This
    // keeps `addresses` index-aligned with the frames, so `answered` maps back to an address.
    if (!probe) {
      LoggerLog::Error(LogTag(), "Execute Send Data Create Error.");
      continue;
    }
    frames.Add(*probe);
    addresses.push_back(address);
  }
  // When no probe could be built, the block counts as neither found nor ended, and the search
  // moves on.
  if (addresses.empty()) return false;
  DeviceConnectionParams params = {line.backend->checkKind, channel,
                                   line.baudrate, addresses.front(),
                                   line.param};
  int sent = 0;
  const int answered = device_.ProbeUntilAnswered(
      params, plan.lineTimeoutMs, addresses, frames.GetDataList(),
      frames.GetSizeList(), keepGoing, &sent);
  result->probes += sent;
  // A negative index, or one past the addresses, counts as no answer.
  if (answered >= 0 && answered < static_cast<int>(addresses.size())) {
    params.address = addresses[answered];
    result->found = true;
    result->device = params;
    LoggerLog::Info(
        LogTag(),
        Poco::format("Execute device found ch:%d, baudrate:%d, address:%d, "
                     "param:%d, kind:%d",
                     params.channel, params.baudrate, params.address,
                     params.param, params.checkKind));
    return true;
  }
  *ended = sent < static_cast<int>(addresses.size());
  // Before this return, `ended` was set true if fewer frames were sent than built, which means
  // keepGoing cut the block short. The caller then stops the channel and marks it incomplete.
  return false;
}

void DeviceScanCommand::SearchChannel(
    int channel, const Plan& plan,
    std::chrono::steady_clock::time_point deadline, ChannelResult* result) {
  // Checked between blocks and also passed down to the probing call, so both the shared deadline
  // and a stop request end the search.
  const std::function<bool()> keepGoing = [this, deadline] {
    return std::chrono::steady_clock::now() < deadline &&
           device_.PauseUnlessStopped(0);
  };
  // The blocks of every line setting, round by round.
  std::vector<std::vector<std::vector<int>>> blocks;
  std::size_t rounds = 0;
  for (const Line& line : plan.lines) {
    blocks.push_back(Rounds(line.addresses));
    rounds = std::max(rounds, blocks.back().size());
  }
  // Rounds are interleaved across line settings: round 1 of every line setting is probed before
  // any round 2, so the low addresses of all settings come first.
  for (std::size_t round = 0; round < rounds; ++round) {
    LoggerLog::DebugFormat(LogTag(), "Execute scan round:%d ch:%d",
                           static_cast<int>(round) + 1, channel);
    for (std::size_t i = 0; i < plan.lines.size(); ++i) {
      // A line setting with fewer rounds, or with an empty low-address round, is skipped for this
      // round.
      if (round >= blocks[i].size() || blocks[i][round].empty()) continue;
      if (!keepGoing()) {
        result->complete = false;
        return;
      }
      bool ended = false;
      if (ProbeBlock(channel, plan, plan.lines[i], blocks[i][round], keepGoing,
                     result, &ended)) {
        // The first answer ends this channel's search; the remaining line settings are not tried.
        return;
      }
      if (ended) {
        result->complete = false;
        return;
      }
    }
  }
}

std::shared_ptr<SendReplyCommand> DeviceScanCommand::Execute() {
  const char* tag = LogTag();
  // Every item is optional, so a request without requestData scans with
  // the defaults.
  if (requestData_ != nullptr) ReadRequestItems(tag);
  Plan plan;
  std::string message;
  // An invalid item gives a refused reply before any probing starts.
  if (!MakePlan(&plan, &message)) return CreateRefusedReply(tag, message);
  LoggerLog::Info(
      tag, Poco::format(
               "Execute scan start ch:%s, lines:%d, budget:%d, timeout:%d",
               ChannelText(plan.channels), static_cast<int>(plan.lines.size()),
               plan.budgetSeconds, plan.lineTimeoutMs));

  const auto start = std::chrono::steady_clock::now();
  // One deadline serves all channels, so the parallel searches share the same budget rather than
  // each getting its own.
  const auto deadline = start + std::chrono::seconds(plan.budgetSeconds);
  std::vector<ChannelResult> results(plan.channels.size());
  std::vector<std::thread> searches;
  // The first channel is searched on the request's own thread, the others
  // alongside; a thread that cannot be started leaves its channel to this
  // thread, after the first.
  std::vector<std::size_t> inlineSearches = {0};
  for (std::size_t i = 1; i < plan.channels.size(); ++i) {
    try {
      // The lambda holds plan and results by reference, and every thread is joined below before
      // they go out of scope. Each thread writes only its own slot of results.
      searches.emplace_back([this, &plan, &results, deadline, i] {
        SearchChannel(plan.channels[i], plan, deadline, &results[i]);
      });
    } catch (const std::system_error& e) {
      LoggerLog::Error(
          tag, std::string("Execute thread not started. [") + e.what() + "]");
      inlineSearches.push_back(i);
    }
  }
  // With no channels, index 0 in inlineSearches would be out of range, so nothing is searched.
  if (!plan.channels.empty()) {
    for (std::size_t i : inlineSearches) {
      SearchChannel(plan.channels[i], plan, deadline, &results[i]);
    }
  }
  for (std::thread& search : searches) search.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();

  // A stop is sampled once, after all searches have ended. It makes the reply a failure and the
  // scan incomplete even when a device was found.
  const bool stopped = !device_.PauseUnlessStopped(0);
  int probes = 0;
  bool complete = !stopped;
  auto responseData = std::make_shared<ResponseDataElement>();
  const ChannelResult* first = nullptr;
  for (const ChannelResult& result : results) {
    probes += result.probes;
    // One incomplete channel marks the whole scan incomplete.
    complete = complete && result.complete;
    if (!result.found) continue;
    // Results follow the order of plan.channels, so the first device found in that order is
    // chosen, while every found device is listed.
    if (first == nullptr) first = &result;
    auto device = std::make_shared<SimpleElement>("device", "");
    DescribeDevice(result.device, device.get());
    responseData->AddChild(device);
  }
  auto scan = std::make_shared<SimpleElement>("scan", "");
  scan->SetAttribute("probes", std::to_string(probes));
  // Written with one decimal; 2.36 seconds gives "2.4".
  scan->SetAttribute("seconds", Poco::NumberFormatter::format(seconds, 1));
  scan->SetAttribute("complete", complete ? "true" : "false");
  responseData->AddChild(scan);
  LoggerLog::Info(
      tag, Poco::format("Execute scan end probes:%d, seconds:%s, %s", probes,
                        Poco::NumberFormatter::format(seconds, 1),
                        std::string(complete ? "complete" : "incomplete")));

  const bool success = first != nullptr && !stopped;
  if (success) {
    device_.SetConnectedParams(first->device);
    LoggerLog::Debug(tag, "### Create success reply");
  } else {
    LoggerLog::Debug(tag, "### Create failed reply");
  }
  // There is no detail element: AddChild drops the null, so the reply holds only the status and
  // the responseData.
  return std::make_shared<SendReplyCommand>(
      CommandResponseElement::CreateResponseDocument(success, requestId_,
                                                     nullptr, responseData));
}

}  // namespace tool
