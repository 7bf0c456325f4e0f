#ifndef TOOL_TESTS_PROCESS_BUSLET_PROCESS_H_
#define TOOL_TESTS_PROCESS_BUSLET_PROCESS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process/service_process.h"
#include "rs485/rs485_reply_record.h"

namespace tool {
namespace testing {

// Opened by the test program's main before the sandbox hides the build
// directory.
extern int busletExecutable;

using SettingPairs = std::vector<std::pair<std::string, std::string>>;

// A connection to the communication service's socket; -1 when refused.
int ConnectRecordSocket();

// Reads the connection `fd` to its end, closes it and returns the reply
// record; empty when none came or it does not decode.
std::optional<Rs485ReplyRecord> ReadReply(int fd);

// Sends `bytes` on the connection `fd`, shuts its sending side when
// `shutWrite`, and returns ReadReply(fd); empty when the sending failed.
std::optional<Rs485ReplyRecord> ExchangeOn(
    int fd, const std::vector<std::uint8_t>& bytes, bool shutWrite = false);

// ExchangeOn a new connection.
std::optional<Rs485ReplyRecord> ExchangeRecord(
    const std::vector<std::uint8_t>& bytes, bool shutWrite = false);

// One run of Buslet on the services' socket, from a settings file written
// for it in /tmp that logs every level unbuffered.
class BusletProcess {
 public:
  // `settings` are further elements of the settings file, such as
  // {"Channel1Device", "/dev/pts/3"}.
  BusletProcess(const std::string& name, const SettingPairs& settings);

  BusletProcess(const BusletProcess&) = delete;
  BusletProcess& operator=(const BusletProcess&) = delete;

  // Starts Buslet and waits until its socket takes connections.
  bool Start();
  // Sends `signal` and returns the exit status, empty when Buslet is still
  // running after the stop time.
  std::optional<int> Stop(int signal);

  std::string SettingsPath() const { return settingsPath_; }
  ServiceProcess& Process() { return process_; }
  // The text of Buslet.log so far.
  static std::string LogText();

 private:
  const std::string settingsPath_;
  ServiceProcess process_;
};

}  // namespace testing
}  // namespace tool

#endif  // TOOL_TESTS_PROCESS_BUSLET_PROCESS_H_
