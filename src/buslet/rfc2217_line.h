#ifndef TOOL_BUSLET_RFC2217_LINE_H_
#define TOOL_BUSLET_RFC2217_LINE_H_

#include <bitset>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "buslet/tcp_line.h"
#include "buslet/telnet_codec.h"

namespace tool {

// An RS-485 line behind a converter that speaks RFC 2217 (Telnet's
// COM-PORT-OPTION), ser2net among them: Telnet on the connection, and the
// line settings set from each record.
//
// After the connect it offers COM-PORT-OPTION with BINARY and SUPPRESS-
// GO-AHEAD both ways, and waits for the server to take it; it refuses
// every other option the server offers or asks for (ECHO among them).
// Before a frame at settings other than the last ones taken, it sets the
// baud rate, data size, parity and stop size and reads back what the
// server took: other values answer kBadSettings. Stale input is dropped by
// PURGE-DATA for the server's receive buffer and everything that came
// before the server's answer. Data bytes are escaped and unescaped; the
// server's other commands (NOTIFY-MODEMSTATE among them) are dropped.
// Control lines are not asked for.
//
// Each wait for the server's answers lasts at most kAnswerLimit, and never
// past the record's deadline. Not thread-safe, like TcpLine.
class Rfc2217Line : public TcpLine {
 public:
  static constexpr char kScheme[] = "rfc2217://";
  static constexpr std::chrono::milliseconds kAnswerLimit{1000};

  explicit Rfc2217Line(const SerialPortOptions& options);

  // Any settings: the server is told them.
  bool Carries(const SerialLineSettings& settings) const override;

 protected:
  SerialStatus Start(Clock::time_point deadline, std::string* detail) override;
  SerialStatus ApplySettings(const SerialLineSettings& settings,
                             Clock::time_point deadline,
                             std::string* detail) override;
  SerialStatus DropStaleInput(Clock::time_point deadline,
                              std::string* detail) override;
  std::vector<std::uint8_t> Encode(
      const std::vector<std::uint8_t>& frame) const override;
  void Decode(const std::uint8_t* bytes, std::size_t size,
              std::vector<std::uint8_t>* data) override;

 private:
  // Answers the server's negotiation, notes its COM-PORT-OPTION answers.
  void Take(const TelnetCodec::Command& command);
  // Sends `commands` and waits until the server has answered each (by its
  // code), dropping the data that comes meanwhile.
  SerialStatus Ask(const std::vector<std::uint8_t>& commands,
                   const std::vector<std::uint8_t>& codes,
                   Clock::time_point deadline, const std::string& what,
                   std::string* detail);

  TelnetCodec codec_;
  // What this side has said of each option, so that it answers once.
  std::bitset<256> will_;
  std::bitset<256> wont_;
  std::bitset<256> do_;
  std::bitset<256> dont_;
  bool comPortTaken_ = false;
  bool comPortRefused_ = false;
  // The server's last answer to each COM-PORT-OPTION command, by the
  // command's code.
  std::map<std::uint8_t, std::vector<std::uint8_t>> answers_;
  std::optional<SerialLineSettings> applied_;
};

}  // namespace tool

#endif  // TOOL_BUSLET_RFC2217_LINE_H_
