/*
 * Turns one --device value of the form CH:KIND[:ARGUMENTS] into a simulated device bound to a
 * channel, and builds the usage text for every kind. MakeChannelDevice splits off the channel
 * digit and the kind name, then looks the kind up in kDeviceKinds. It hands that kind's factory
 * the remaining text, or no text when no colon follows the kind. Each factory checks its own
 * arguments and reports the first problem through `error`. DeviceKindsUsage walks the same table,
 * so a row added there is both parsed and documented.
 */
#include "rs485_stand_in/device_kinds.h"

#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "rs485/rs485_record_layout.h"
#include "rs485_stand_in/echo_device.h"
#include "rs485_stand_in/fixed_device.h"
#include "rs485_stand_in/hex_text.h"
#include "rs485_stand_in/km50_device.h"
#include "rs485_stand_in/option_fields.h"
#include "rs485_stand_in/weather_sensor_device.h"

namespace stand_in {
namespace {

// Makes one kind's device from the text after "KIND:" (empty when the value
// ends after KIND). Returns null and sets `*error` for unusable arguments.
using DeviceFactory = std::unique_ptr<SimulatedDevice> (*)(
    const std::optional<std::string>& arguments, std::string* error);

// One row of kDeviceKinds: the name matched after the channel, its help text and the factory that
// builds it.
struct DeviceKind {
  const char* name;
  // The value's form and what the device does; lines after the first are
  // indented by DeviceKindsUsage as the first is.
  const char* usage;
  DeviceFactory create;
};

// An empty argument, as in "1:echo:", still counts as arguments and is rejected. Only a value that
// ends right after the kind leaves `arguments` unset.
std::unique_ptr<SimulatedDevice> MakeEchoDevice(
    const std::optional<std::string>& arguments, std::string* error) {
  if (arguments) {
    *error = "echo takes no arguments";
    return nullptr;
  }
  return std::make_unique<EchoDevice>();
}

std::unique_ptr<SimulatedDevice> MakeFixedDevice(
    const std::optional<std::string>& arguments, std::string* error) {
  std::vector<uint8_t> answer;
  // An absent argument and an empty one are both refused before ParseHexText sees the text.
  if (!arguments || arguments->empty() || !ParseHexText(*arguments, &answer)) {
    *error = "fixed needs the answer as hex digits, two per byte";
    return nullptr;
  }
  // The answer must fit in one reply frame, or a reply record could not carry it.
  if (answer.size() >
      static_cast<std::size_t>(tool::record::kMaxReplyFrameBytes)) {
    *error = "fixed answer is longer than a reply can carry";
    return nullptr;
  }
  return std::make_unique<FixedDevice>(std::move(answer));
}

// A decimal argument's name and largest value.
struct DecimalArgument {
  const char* name;
  uint32_t max;
};
// The weather sensor's arguments, in order.
constexpr DecimalArgument kWeatherArguments[] = {
    {"ADDRESS", std::numeric_limits<uint8_t>::max()},
    {"BAUD", std::numeric_limits<uint8_t>::max()},
    {"PARAM", std::numeric_limits<uint8_t>::max()},
    {"DEAF", std::numeric_limits<uint32_t>::max()},
};
// DEAF may be left out.
constexpr std::size_t kRequiredWeatherArguments = 3;

// The arguments are split into fields. With three fields DEAF is never parsed, so values[3] keeps
// its zero, which is the documented default.
std::unique_ptr<SimulatedDevice> MakeWeatherSensorDevice(
    const std::optional<std::string>& arguments, std::string* error) {
  const std::vector<std::string> fields =
      arguments ? SplitFields(*arguments) : std::vector<std::string>();
  if (fields.size() < kRequiredWeatherArguments ||
      fields.size() > std::size(kWeatherArguments)) {
    *error = "weather needs ADDRESS:BAUD:PARAM[:DEAF]";
    return nullptr;
  }
  // Zero-initialised, so that an omitted DEAF reaches the device as 0.
  uint32_t values[std::size(kWeatherArguments)] = {};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const DecimalArgument& argument = kWeatherArguments[i];
    // Each field is checked against its own maximum, and the first field that fails names itself
    // in the error.
    if (!ParseDecimal(fields[i], argument.max, &values[i])) {
      *error = std::string("weather ") + argument.name + " \"" + fields[i] +
               "\" is not a decimal number from 0 to " +
               std::to_string(argument.max);
      return nullptr;
    }
  }
  // These casts lose no bits, because the first three values were bounded by the uint8_t maximum
  // above.
  return std::make_unique<WeatherSensorDevice>(
      static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
      static_cast<uint8_t>(values[2]), values[3]);
}

// The KM50 protocols by their name in a --device value.
struct Km50ProtocolName {
  const char* name;
  Km50Protocol protocol;
};
constexpr Km50ProtocolName kKm50Protocols[] = {
    {"compoway", Km50Protocol::kCompoWay},
    {"modbus", Km50Protocol::kModbus},
};
// PROTOCOL, ADDRESS, BAUD, PARAM.
constexpr std::size_t kKm50Arguments = 4;

// Exactly four fields are required. PROTOCOL comes first because it sets the ADDRESS limit that is
// checked after it.
std::unique_ptr<SimulatedDevice> MakeKm50Device(
    const std::optional<std::string>& arguments, std::string* error) {
  const std::vector<std::string> fields =
      arguments ? SplitFields(*arguments) : std::vector<std::string>();
  if (fields.size() != kKm50Arguments) {
    *error = "km50 needs PROTOCOL:ADDRESS:BAUD:PARAM";
    return nullptr;
  }
  const Km50ProtocolName* protocol = nullptr;
  // Exact, case-sensitive match on the name; an unknown name leaves `protocol` null.
  for (const Km50ProtocolName& entry : kKm50Protocols) {
    if (fields[0] == entry.name) protocol = &entry;
  }
  if (protocol == nullptr) {
    *error = "km50 PROTOCOL \"" + fields[0] + "\" is not compoway or modbus";
    return nullptr;
  }
  // ADDRESS's largest value depends on the protocol.
  const DecimalArgument numbers[] = {
      {"ADDRESS", Km50MaxStation(protocol->protocol)},
      {"BAUD", std::numeric_limits<uint8_t>::max()},
      {"PARAM", std::numeric_limits<uint8_t>::max()},
  };
  uint32_t values[std::size(numbers)] = {};
  // numbers[i] checks fields[i + 1], the field after PROTOCOL.
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    if (!ParseDecimal(fields[i + 1], numbers[i].max, &values[i])) {
      *error = std::string("km50 ") + numbers[i].name + " \"" + fields[i + 1] +
               "\" is not a decimal number from 0 to " +
               std::to_string(numbers[i].max);
      return nullptr;
    }
  }
  // BAUD and PARAM were bounded to one byte above, and ADDRESS was bounded to Km50MaxStation for
  // the chosen protocol.
  return std::make_unique<Km50Device>(
      protocol->protocol, static_cast<uint8_t>(values[0]),
      static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[2]));
}

// DeviceKindsUsage prints the rows in this order. The first two usage strings pad the value so
// their descriptions share its line; the others continue on indented lines.
constexpr DeviceKind kDeviceKinds[] = {
    {"echo", "CH:echo        answers every frame with the frame itself",
     MakeEchoDevice},
    {"fixed", "CH:fixed:HEX   answers every frame with the bytes HEX",
     MakeFixedDevice},
    {"weather",
     "CH:weather:ADDRESS:BAUD:PARAM[:DEAF]\n"
     "  Modbus weather sensor at slave ADDRESS, silent unless\n"
     "  the line matches its BAUD and PARAM settings; applies\n"
     "  settings written to it on a restart, then ignores DEAF\n"
     "  frames (default 0)",
     MakeWeatherSensorDevice},
    {"km50",
     "CH:km50:PROTOCOL:ADDRESS:BAUD:PARAM\n"
     "  KM50 power monitor speaking PROTOCOL compoway or\n"
     "  modbus at node or slave ADDRESS, silent unless the\n"
     "  line has baud code BAUD and the format of serial\n"
     "  parameter setting PARAM (0 to 11); applies settings\n"
     "  written to it on the apply command",
     MakeKm50Device},
};

// Linear search by exact name; returns null for an unknown kind.
const DeviceKind* FindKind(const std::string& name) {
  for (const DeviceKind& kind : kDeviceKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

// Accepts one digit from kFirstChannel to kLastChannel. Text such as "01" or "10" fails on its
// length before the range is checked.
bool ParseChannel(const std::string& text, uint32_t* channel) {
  if (text.size() != 1 || text[0] < '0' + static_cast<int>(kFirstChannel) ||
      text[0] > '0' + static_cast<int>(kLastChannel)) {
    return false;
  }
  *channel = static_cast<uint32_t>(text[0] - '0');
  return true;
}

}  // namespace

std::optional<ChannelDevice> MakeChannelDevice(const std::string& text,
                                               std::string* error) {
  // The first colon ends the channel; a value with no colon has no kind and is refused.
  const std::size_t kindStart = text.find(':');
  ChannelDevice result;
  if (kindStart == std::string::npos ||
      !ParseChannel(text.substr(0, kindStart), &result.channel)) {
    *error = "device \"" + text + "\" does not start with a channel 1 to 3";
    return std::nullopt;
  }
  // A second colon, if any, ends the kind. For "2:fixed:0A", kindStart is 1, argumentsStart is 7
  // and the kind is the five characters "fixed", which leaves "0A" as the arguments.
  const std::size_t argumentsStart = text.find(':', kindStart + 1);
  const std::string kindName =
      text.substr(kindStart + 1, argumentsStart == std::string::npos
                                     ? std::string::npos
                                     : argumentsStart - kindStart - 1);
  const DeviceKind* kind = FindKind(kindName);
  if (kind == nullptr) {
    *error = "unknown device kind \"" + kindName + "\"";
    return std::nullopt;
  }
  // Stays unset only when the value ends after the kind, so a factory can tell "echo" from
  // "echo:".
  std::optional<std::string> arguments;
  if (argumentsStart != std::string::npos) {
    arguments = text.substr(argumentsStart + 1);
  }
  // The factory sets `error` itself when it returns null.
  result.device = kind->create(arguments, error);
  if (!result.device) return std::nullopt;
  return result;
}

// Concatenates each kind's usage as formatted by IndentedUsage, in table order.
std::string DeviceKindsUsage() {
  std::string usage;
  for (const DeviceKind& kind : kDeviceKinds)
    usage += IndentedUsage(kind.usage);
  return usage;
}

}  // namespace stand_in
