/*
 * Turns command-line arguments into StandInOptions. Flags without values are set directly, and
 * each other name is looked up in a table that pairs it with a setter. Each setter checks its
 * value and stores it; when a check fails it fills the error string, and parsing stops at once. A
 * value follows its name after "=" or as the next argument.
 */
#include "rs485_stand_in/stand_in_options.h"

#include <optional>
#include <utility>

#include "rs485_stand_in/option_fields.h"

namespace stand_in {
namespace {

// Stores one option's value in `*options`. Returns false and sets `*error`
// when the value is unusable.
using OptionSetter = bool (*)(const std::string& value, StandInOptions* options,
                              std::string* error);

// Pairs an option name, matched exactly and without any "=value", with the setter that takes its
// value.
struct Option {
  const char* name;
  OptionSetter set;
};

bool SetSocket(const std::string& value, StandInOptions* options,
               std::string* error) {
  // An empty path, as from "--socket=", is refused, while SetRecordLog accepts any string.
  if (value.empty()) {
    *error = "--socket needs a path";
    return false;
  }
  options->socketPath = value;
  return true;
}

bool SetRecordLog(const std::string& value, StandInOptions* options,
                  std::string* /*error*/) {
  options->recordLogPath = value;
  return true;
}

bool AddDevice(const std::string& value, StandInOptions* options,
               std::string* error) {
  std::optional<ChannelDevice> device = MakeChannelDevice(value, error);
  if (!device) return false;
  // The check runs after MakeChannelDevice has parsed the value, so two --device values for one
  // channel fail on the second even when both parse.
  for (const ChannelDevice& other : options->devices) {
    if (other.channel == device->channel) {
      *error = "channel " + std::to_string(device->channel) +
               " has more than one device";
      return false;
    }
  }
  options->devices.push_back(std::move(*device));
  return true;
}

bool AddFault(const std::string& value, StandInOptions* options,
              std::string* error) {
  std::optional<ChannelFault> fault = ParseChannelFault(value, error);
  if (!fault) return false;
  // Faults are checked apart from devices, so one channel may have both one device and one fault.
  for (const ChannelFault& other : options->faults) {
    if (other.channel == fault->channel) {
      *error = "channel " + std::to_string(fault->channel) +
               " has more than one fault";
      return false;
    }
  }
  options->faults.push_back(*fault);
  return true;
}

bool SetSilence(const std::string& value, StandInOptions* options,
                std::string* error) {
  if (!ParseDecimal(value, kMaxSilenceMs, &options->silenceMs)) {
    *error = "--silence-ms \"" + value +
             "\" is not a decimal number of milliseconds from 0 to " +
             std::to_string(kMaxSilenceMs);
    return false;
  }
  return true;
}

// The options that take a value.
constexpr Option kOptions[] = {
    {"--socket", SetSocket},      {"--record-log", SetRecordLog},
    {"--device", AddDevice},      {"--fault", AddFault},
    {"--silence-ms", SetSilence},
};

// A name missing from the table yields null, which the caller reports as an unknown option.
const Option* FindOption(const std::string& name) {
  for (const Option& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

bool ParseStandInOptions(int argc, const char* const* argv,
                         StandInOptions* options, std::string* error) {
  // Starting at 1 skips the program name. Arguments are handled left to right, so a later --socket
  // overwrites an earlier one, while --device and --fault values add up.
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    // These are checked before the "=" split, so "--help=x" becomes the name "--help", which the
    // table lacks, and is reported as unknown.
    if (name == "--help" || name == "-h") {
      options->help = true;
      continue;
    }
    if (name == "--refuse") {
      options->refuse = true;
      continue;
    }
    std::optional<std::string> value;
    // Only the first "=" splits, so "--device=1:k=v" gives the name "--device" and the value
    // "1:k=v".
    const std::size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const Option* option = FindOption(name);
    if (option == nullptr) {
      *error = "unknown option " + name;
      return false;
    }
    if (!value) {
      // Without "=" the next argument is the value whatever it looks like, so "--socket --refuse"
      // stores "--refuse" as the path.
      if (i + 1 == argc) {
        *error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    // On false, *error holds the setter's message, and options parsed earlier stay in *options.
    if (!option->set(*value, options, error)) return false;
  }
  return true;
}

// The leading std::string lets the + operators join the literals with kDefaultSocketPath and the
// two usage texts.
std::string StandInUsage() {
  return std::string(
             "Usage: rs485_stand_in [--socket PATH] [--record-log FILE]\n"
             "                      [--device CH:KIND[:ARGS]]...\n"
             "                      [--fault CH:MODE[:ARG][:skip=N][:count=M]]"
             "...\n"
             "                      [--silence-ms N] [--refuse]\n"
             "Answers the RS-485 communication service's socket records from\n"
             "simulated devices.\n"
             "  --socket PATH       socket to listen on (default\n"
             "                      ") +
         kDefaultSocketPath +
         ")\n"
         "  --record-log FILE   one line per record received and reply sent;\n"
         "                      - for standard output\n"
         "  --device CH:KIND[:ARGS]\n"
         "                      the device on channel CH (1 to 3), one per "
         "channel; a\n"
         "                      channel without a device does not answer. "
         "Kinds:\n" +
         DeviceKindsUsage() +
         "  --fault CH:MODE[:ARG][:skip=N][:count=M]\n"
         "                      the fault of channel CH, one per channel: the "
         "first N\n"
         "                      command records (default 0) are answered "
         "normally, the\n"
         "                      next M (default all) meet the fault; "
         "port-setting\n"
         "                      records never do. Modes:\n" +
         FaultModesUsage() +
         "                      truncated, length and other-address use the "
         "request\n"
         "                      when the device is silent; each faulted "
         "record is\n"
         "                      logged as \"fault ch=CH mode=MODE\"\n"
         "  --silence-ms N      wait N milliseconds (0 to 60000, default 0), "
         "or the\n"
         "                      command record's time-out field when shorter, "
         "before\n"
         "                      the status 1 reply to a command that no device "
         "answers,\n"
         "                      as a line time-out does; answered commands and "
         "faults\n"
         "                      keep their timing\n"
         "  --refuse            refuse every connection (the socket file "
         "exists, nobody\n"
         "                      listens)\n"
         "  --help              show this text\n";
}

}  // namespace stand_in
