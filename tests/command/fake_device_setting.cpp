/*
 * Records each device-setting call the code under test makes, in order, without reaching a device.
 * Connections copy their frames and take their outcome from a queue the test fills; setters store
 * their settings and getters record what they return. The free helpers build Call values with the
 * same zero or empty defaults as the recorded ones, so EXPECT_EQ on calls() or Effects() compares
 * like with like. The PrintTo overloads let gtest show mismatches as method names, settings and
 * hex frames.
 */
#include "command/fake_device_setting.h"

#include <cstddef>
#include <utility>

namespace tool {

bool operator==(const DeviceConnectionParams& a,
                const DeviceConnectionParams& b) {
  // Equality covers all five fields, so any difference in kind, channel, baud rate, address or
  // param fails a comparison.
  return a.checkKind == b.checkKind && a.channel == b.channel &&
         a.baudrate == b.baudrate && a.address == b.address &&
         a.param == b.param;
}

void PrintTo(const DeviceConnectionParams& params, std::ostream* out) {
  *out << "{kind " << params.checkKind << ", ch " << params.channel << ", baud "
       << params.baudrate << ", address " << params.address << ", param "
       << params.param << "}";
}

namespace testing {
namespace {

// Printed names are those of the interface methods. "?" only appears for a value outside the enum.
const char* Name(Operation operation) {
  switch (operation) {
    case Operation::kConnection:
      return "DeviceSettingConnection";
    case Operation::kConnectionUntilSuccess:
      return "DeviceSettingConnectionUntilSuccess";
    case Operation::kSetConnected:
      return "SetConnectedParams";
    case Operation::kGetConnected:
      return "GetConnectedParams";
    case Operation::kSetUpdated:
      return "SetUpdatedParams";
    case Operation::kGetUpdated:
      return "GetUpdatedParams";
    case Operation::kPause:
      return "PauseUnlessStopped";
  }
  return "?";
}

}  // namespace

bool operator==(const Call& a, const Call& b) {
  // All four fields are compared, so an expected Connection must match the recorded frames byte
  // for byte and also its milliseconds of 0.
  return a.operation == b.operation && a.params == b.params &&
         a.frames == b.frames && a.milliseconds == b.milliseconds;
}

void PrintTo(const Call& call, std::ostream* out) {
  *out << Name(call.operation);
  // A pause has no settings or frames worth showing, so only its duration is printed.
  if (call.operation == Operation::kPause) {
    *out << "(" << call.milliseconds << " ms)";
    return;
  }
  *out << " ";
  PrintTo(call.params, out);
  for (const Bytes& frame : call.frames) {
    *out << " [";
    // Each byte prints as two lowercase digits, high nibble first. For example, {0x01, 0xAB}
    // prints as [01ab].
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::uint8_t byte : frame) {
      *out << kDigits[byte >> 4] << kDigits[byte & 0x0F];
    }
    *out << "]";
  }
}

Call Connection(const DeviceConnectionParams& params,
                std::vector<Bytes> frames) {
  return {Operation::kConnection, params, std::move(frames), 0};
}

Call ConnectionUntilSuccess(const DeviceConnectionParams& params,
                            std::vector<Bytes> frames) {
  return {Operation::kConnectionUntilSuccess, params, std::move(frames), 0};
}

Call SetConnected(const DeviceConnectionParams& params) {
  return {Operation::kSetConnected, params, {}, 0};
}

Call SetUpdated(const DeviceConnectionParams& params) {
  return {Operation::kSetUpdated, params, {}, 0};
}

Call Pause(int milliseconds) {
  // The settings are value-initialized, which is the same state Pause calls are recorded with.
  return {Operation::kPause, {}, {}, milliseconds};
}

void FakeDeviceSetting::ScriptConnections(std::initializer_list<bool> results) {
  // Results are appended, so a second script queues behind any results from the first that have
  // not been used yet.
  connectionResults_.insert(connectionResults_.end(), results);
}

std::vector<Call> FakeDeviceSetting::Effects() const {
  std::vector<Call> effects;
  for (const Call& call : calls_) {
    // Getters are left out, so a test can check sends, stores and pauses however often the code
    // reads settings.
    if (call.operation != Operation::kGetConnected &&
        call.operation != Operation::kGetUpdated) {
      effects.push_back(call);
    }
  }
  return effects;
}

bool FakeDeviceSetting::DeviceSettingConnection(
    const DeviceConnectionParams& params,
    const std::vector<const std::uint8_t*>& datalist,
    const std::vector<int>& sizelist) {
  return Connect(Operation::kConnection, params, datalist, sizelist);
}

bool FakeDeviceSetting::DeviceSettingConnectionUntilSuccess(
    const DeviceConnectionParams& params,
    const std::vector<const std::uint8_t*>& datalist,
    const std::vector<int>& sizelist) {
  return Connect(Operation::kConnectionUntilSuccess, params, datalist,
                 sizelist);
}

bool FakeDeviceSetting::Connect(
    Operation operation, const DeviceConnectionParams& params,
    const std::vector<const std::uint8_t*>& datalist,
    const std::vector<int>& sizelist) {
  Call call = {operation, params, {}, 0};
  // Empty lists or lists of different lengths give false, and no frames are copied. The call is
  // still recorded.
  bool result = !datalist.empty() && datalist.size() == sizelist.size();
  if (result) {
    for (std::size_t i = 0; i < datalist.size(); ++i) {
      call.frames.emplace_back(datalist[i], datalist[i] + sizelist[i]);
    }
  }
  calls_.push_back(std::move(call));
  // A scripted result is used up even when the lists were invalid. With {false, true} scripted,
  // the first connection returns false, the second true, and every later one returns what its
  // lists allow.
  if (!connectionResults_.empty()) {
    result = result && connectionResults_.front();
    connectionResults_.pop_front();
  }
  return result;
}

int FakeDeviceSetting::ProbeUntilAnswered(
    const DeviceConnectionParams&, int, const std::vector<int>&,
    const std::vector<const std::uint8_t*>&, const std::vector<int>&,
    const std::function<bool()>&, int* sent) {
  *sent = 0;
  // No device ever answers, and the probe leaves no entry in calls_.
  return -1;
}

void FakeDeviceSetting::SetConnectedParams(
    const DeviceConnectionParams& params) {
  calls_.push_back(SetConnected(params));
  // The call is recorded before the store, so calls() lists it even if the test reads connected()
  // right after.
  connected_ = params;
}

DeviceConnectionParams FakeDeviceSetting::GetConnectedParams() const {
  // A getter records the value it returns, so calls() shows what the code under test was given.
  calls_.push_back({Operation::kGetConnected, connected_, {}, 0});
  return connected_;
}

void FakeDeviceSetting::SetUpdatedParams(const DeviceConnectionParams& params) {
  calls_.push_back(SetUpdated(params));
  updated_ = params;
}

DeviceConnectionParams FakeDeviceSetting::GetUpdatedParams() const {
  calls_.push_back({Operation::kGetUpdated, updated_, {}, 0});
  return updated_;
}

bool FakeDeviceSetting::PauseUnlessStopped(int milliseconds) {
  // The pause returns at once with the scripted result. False lets a test follow the path the code
  // takes when the service stops.
  calls_.push_back(Pause(milliseconds));
  return pauseResult_;
}

}  // namespace testing
}  // namespace tool
