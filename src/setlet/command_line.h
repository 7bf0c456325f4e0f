#ifndef TOOL_SETLET_COMMAND_LINE_H_
#define TOOL_SETLET_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

#include "setlet/device_settings.h"
#include "setlet/scan_plan.h"

namespace tool::setlet {

// The exit statuses, the same with and without --json.
enum ExitStatus : int {
  kDone = 0,
  kNotFound = 1,
  kUsage = 2,
  kNoService = 3,
  kRefused = 4,
  kNotAtNewSettings = 5,
  kStopped = 6,
};

// What the command line asks for. Settings are checked against the
// service's tables only once the service is known.
struct Options {
  std::string command;  // "check", "find", "set", "setup"; empty with help
  bool help = false;
  bool json = false;
  std::optional<Service> service;
  // The serial port for channel 1 when setlet has to start Buslet and the
  // service itself; only with `service`.
  std::optional<std::string> tty;
  FindOptions find;
  // check's device, and set's --at.
  std::optional<DeviceSettings> device;
  std::optional<int> newAddress;
  std::optional<int> newBaud;
  std::optional<int> newParam;
};

// Parses setlet's arguments (without the program name). Returns false with
// `error` telling what is wrong; pure.
bool ParseCommandLine(const std::vector<std::string>& arguments,
                      Options* options, std::string* error);

// "1,3,5-7" as numbers in their order, each once; false when malformed,
// reversed or beyond any setting (above 247).
bool ParseList(const std::string& text, std::vector<int>* values);

// The text of `setlet --help`: usage, exit statuses, JSON fields.
const char* HelpText();

}  // namespace tool::setlet

#endif  // TOOL_SETLET_COMMAND_LINE_H_
