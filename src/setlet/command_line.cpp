/*
 * Turns setlet's argument list into Options in one pass from left to right. A word without "--"
 * names the command, or after the command becomes a positional argument. An option takes the next
 * argument as its value and, except --service and --tty, must come after the command. --address,
 * --baud and --param switch from find lists to single new values at the command "set" or at the
 * word "set" inside setup. After the pass, check parses its device from the positional words, and
 * every other command must have none.
 */
#include "setlet/command_line.h"

#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <cctype>

#include "protocol/protocol_backend.h"
#include "protocol/scan_setting_list.h"

namespace tool::setlet {
namespace {

// Bounds for --line-timeout, the same 20 to 500 ms the help text gives.
constexpr int kMinLineTimeoutMs = 20;
constexpr int kMaxLineTimeoutMs = 500;

bool ParseNumber(const std::string& text, int* value) {
  // At most six digits keeps std::stoi within int. No sign is allowed, so negative values are
  // refused.
  if (text.empty() || text.size() > 6) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  *value = std::stoi(text);
  return true;
}

bool ParseProtocol(const std::string& text, int* protocol) {
  // Maps the names to the KM50 protocol numbers from device_settings.h.
  if (text == "compoway") {
    *protocol = kCompoway;
  } else if (text == "modbus") {
    *protocol = kModbus;
  } else {
    return false;
  }
  return true;
}

// CHANNEL ADDRESS BAUD PARAM [PROTOCOL], from the command line or --at.
bool ParseDevice(const std::vector<std::string>& fields,
                 DeviceSettings* device) {
  // Four or five fields. Without a fifth, device->protocol stays at its default compoway. On false
  // the device may be half filled, and callers then fail the whole parse.
  if (fields.size() < 4 || fields.size() > 5) return false;
  return ParseNumber(fields[0], &device->channel) &&
         ParseNumber(fields[1], &device->address) &&
         ParseNumber(fields[2], &device->baud) &&
         ParseNumber(fields[3], &device->param) &&
         (fields.size() == 4 || ParseProtocol(fields[4], &device->protocol));
}

}  // namespace

bool ParseList(const std::string& text, std::vector<int>* values) {
  // The lists the services' scans read; no channel, setting or address
  // lies beyond the largest Modbus address.
  return ScanSettingList::Parse(text, 0, kModbusRtu.addressRange.max, values);
}

bool ParseCommandLine(const std::vector<std::string>& arguments,
                      Options* options, std::string* error) {
  std::vector<std::string> positional;
  // set's --address, --baud and --param give one new value each; in
  // setup they follow the word "set", find's lists before it.
  bool setValues = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Help returns at once and skips every later check, even "no command given".
    if (argument == "--help" || argument == "-h") {
      options->help = true;
      return true;
    }
    if (argument == "--json") {
      options->json = true;
      continue;
    }
    if (argument == "--all") {
      options->find.all = true;
      continue;
    }
    // rfind at position 0 is a prefix test: the argument does not start with "--".
    if (argument.rfind("--", 0) != 0) {
      if (options->command.empty()) {
        options->command = argument;
        // With the command "set", the value options are new values from the start, so "set --baud
        // 3" makes newBaud 3.
        setValues = argument == "set";
      } else if (options->command == "setup" && argument == "set" &&
                 !setValues) {
        setValues = true;
      } else {
        positional.push_back(argument);
      }
      continue;
    }
    // An option given as the last argument has no value to take.
    if (i + 1 >= arguments.size()) {
      *error = argument + " needs a value";
      return false;
    }
    // The increment consumes the value, so it is not read again as a word or an option.
    const std::string& value = arguments[++i];
    bool ok = true;
    int number = 0;
    if (argument == "--service") {
      // The service is stored even for an unknown name, but ok stays false and the parse fails
      // below.
      ok = value == "skylet" || value == "wattlet";
      options->service =
          value == "skylet" ? Service::kSkylet : Service::kWattlet;
    } else if (argument == "--tty") {
      ok = !value.empty();
      options->tty = value;
    } else if (argument == "--channel") {
      ok = ParseList(value, &options->find.channels);
    } else if (argument == "--address" && !setValues) {
      ok = ParseList(value, &options->find.addresses);
    } else if (argument == "--baud" && !setValues) {
      ok = ParseList(value, &options->find.bauds);
    } else if (argument == "--param" && !setValues) {
      ok = ParseList(value, &options->find.params);
    } else if (argument == "--address" || argument == "--baud" ||
               argument == "--param") {
      // These single values are checked for form only; the ternary picks which optional receives
      // the number.
      ok = ParseNumber(value, &number);
      (argument == "--address" ? options->newAddress
       : argument == "--baud"  ? options->newBaud
                               : options->newParam) = number;
    } else if (argument == "--protocol") {
      ok = ParseProtocol(value, &number);
      // --protocol narrows the find to that one protocol.
      options->find.protocols = {number};
    } else if (argument == "--line-timeout") {
      ok = ParseNumber(value, &options->find.lineTimeoutMs) &&
           options->find.lineTimeoutMs >= kMinLineTimeoutMs &&
           options->find.lineTimeoutMs <= kMaxLineTimeoutMs;
    } else if (argument == "--at") {
      // "1:3:2:2:modbus" splits at each colon into the four or five fields that ParseDevice takes.
      Poco::StringTokenizer fields(value, ":");
      DeviceSettings device;
      ok = ParseDevice({fields.begin(), fields.end()}, &device);
      options->device = device;
    } else {
      *error = "unknown option " + argument;
      return false;
    }
    if (!ok) {
      *error = "bad value for " + argument + ": " + value;
      return false;
    }
    // This runs after the value is parsed, so a bad value is reported first. Only --service and
    // --tty may come before the command, as the usage line shows.
    if (options->command.empty() && argument != "--service" &&
        argument != "--tty") {
      *error = "the command comes before " + argument;
      return false;
    }
  }
  if (options->command.empty()) {
    *error = "no command given";
    return false;
  }
  // Which service to start cannot be asked of one that is not there.
  if (options->tty && !options->service) {
    *error = "--tty needs --service skylet|wattlet";
    return false;
  }
  // check takes its device from positional words, not --at, and returns before the check for
  // leftover positional arguments.
  if (options->command == "check") {
    DeviceSettings device;
    if (!ParseDevice(positional, &device)) {
      *error = "check needs CHANNEL ADDRESS BAUD PARAM [PROTOCOL]";
      return false;
    }
    options->device = device;
    return true;
  }
  // The command name is checked only after the loop, so an option error in the same line is
  // reported before an unknown command.
  if (options->command != "find" && options->command != "set" &&
      options->command != "setup") {
    *error = "unknown command " + options->command;
    return false;
  }
  if (!positional.empty()) {
    *error = "unexpected argument " + positional.front();
    return false;
  }
  return true;
}

const char* HelpText() {
  return R"(usage: setlet [--json] [--service skylet|wattlet [--tty DEVICE]] COMMAND ...

Sets up the weather sensor (Skylet) or the KM50 (Wattlet) through the
device-setting service on port 8084. BAUD and PARAM are the service's own
setting numbers (Skylet's baud-rate setting, Wattlet's baud code).

commands:
  check CHANNEL ADDRESS BAUD PARAM [PROTOCOL]
        one check at these settings; PROTOCOL compoway (default) or modbus
  find [--channel LIST] [--address LIST] [--baud LIST] [--param LIST]
       [--protocol compoway|modbus] [--line-timeout MS] [--all]
        searches with the service's scan, channels at the same time, and
        leaves the device found as the service's connected settings
  set [--address A] [--baud B] [--param P]
      [--at CHANNEL:ADDRESS:BAUD:PARAM[:PROTOCOL]]
        checks the device (--at, or the one the last find or check found),
        updates it, restarts the weather sensor, and checks it again;
        after a cut-off it looks for the device and says where it is
  setup [find options] set [--address A] [--baud B] [--param P]
        find, then set; --address, --baud and --param after the word
        "set" are the new values, before it the find's lists

LIST: comma-separated numbers and FROM-TO ranges.
--line-timeout MS (20 to 500): default per line setting, the probe and its
reply on the wire plus 50 ms, at least 100 ms.
--service: which service answers, instead of asking it.
--tty DEVICE (with --service, as root): when no service answers on the
port, starts Buslet with DEVICE as channel 1 and the service for the
command's duration, and stops both at its end.
--json: one JSON document on stdout.

exit statuses:
  0  done and verified
  1  not found (a check that fails at the given settings too)
  2  usage
  3  no service on the port
  4  refused by the service (its message printed)
  5  the update was sent but the device does not answer at its new settings
  6  stopped by the user

JSON fields: service, command, exit, error, interrupted, seconds,
  found, written, verified, location (each device: channel, address, baud,
  param, protocol (wattlet), baudRate, frame, text),
  checks [device, answered, seconds],
  probes, plannedProbes,
  scans [channel, protocol (wattlet), baud, param, addresses, lineTimeoutMs,
         probes, seconds, found]
)";
}

}  // namespace tool::setlet
