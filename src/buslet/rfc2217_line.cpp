/*
 * Drives a serial converter over Telnet with RFC 2217's COM-PORT-OPTION, on top of TcpLine's
 * connection. Start negotiates the options after each connect, and ApplySettings and
 * DropStaleInput send COM-PORT-OPTION commands through Ask. Ask pumps the connection until the
 * server's matching answers have come. Every incoming byte passes through Decode: data goes to the
 * caller, and each Telnet command goes to Take, which answers negotiation and records the server's
 * answers in answers_. The per-connection state (the four bitsets, the two COM-PORT flags,
 * answers_ and applied_) is cleared in Start for each new connection.
 */
#include "buslet/rfc2217_line.h"

#include <algorithm>

namespace tool {
namespace {

using Clock = std::chrono::steady_clock;
using Codec = TelnetCodec;

// Telnet options (RFC 856, 858, 857, 2217).
constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kComPort = 44;

// COM-PORT-OPTION commands of the client; the server answers each with the
// code plus kServerOffset.
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kPurgeData = 12;
constexpr std::uint8_t kServerOffset = 100;
// PURGE-DATA's value for the server's receive buffer.
constexpr std::uint8_t kPurgeReceived = 1;

struct ParityCode {
  SerialParity parity;
  std::uint8_t code;
};

// The COM-PORT-OPTION parity values for the three parities this line sends.
constexpr ParityCode kParityCodes[] = {
    {SerialParity::kNone, 1},
    {SerialParity::kOdd, 2},
    {SerialParity::kEven, 3},
};

// A parity missing from kParityCodes gets 0.
std::uint8_t ParityOf(SerialParity parity) {
  for (const ParityCode& entry : kParityCodes) {
    if (entry.parity == parity) return entry.code;
  }
  return 0;
}

// The only options this side agrees to; Take refuses every other offer or request.
bool IsOurs(std::uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

// The command code goes before its value in the subnegotiation payload; SET-PARITY even, for
// example, has payload {3, 3}.
std::vector<std::uint8_t> ComPort(std::uint8_t code,
                                  std::vector<std::uint8_t> value) {
  value.insert(value.begin(), code);
  return Codec::Subnegotiation(kComPort, value);
}

void Append(std::vector<std::uint8_t>* bytes,
            const std::vector<std::uint8_t>& more) {
  bytes->insert(bytes->end(), more.begin(), more.end());
}

}  // namespace

Rfc2217Line::Rfc2217Line(const SerialPortOptions& options) : TcpLine(options) {}

bool Rfc2217Line::Carries(const SerialLineSettings&) const { return true; }

SerialStatus Rfc2217Line::Start(Clock::time_point deadline,
                                std::string* detail) {
  // A new connection: the server has forgotten everything said before,
  // and its port's settings with it.
  codec_.Reset();
  will_.reset();
  wont_.reset();
  do_.reset();
  dont_.reset();
  comPortTaken_ = false;
  comPortRefused_ = false;
  answers_.clear();
  applied_.reset();

  // Offers WILL for COM-PORT-OPTION, BINARY and SUPPRESS-GO-AHEAD, and DO for BINARY and
  // SUPPRESS-GO-AHEAD, in one send. Marking each in will_ and do_ keeps Take from answering the
  // server's agreement with the same offer again, which would start a negotiation loop.
  std::vector<std::uint8_t> offer;
  for (std::uint8_t option : {kComPort, kBinary, kSuppressGoAhead}) {
    Append(&offer, Codec::Negotiation(Codec::kWill, option));
    will_.set(option);
  }
  for (std::uint8_t option : {kBinary, kSuppressGoAhead}) {
    Append(&offer, Codec::Negotiation(Codec::kDo, option));
    do_.set(option);
  }
  SerialStatus status = Send(offer, deadline, detail);
  if (status != SerialStatus::kOk) return status;
  std::vector<std::uint8_t> ignored;
  // Waits at most kAnswerLimit for DO or DONT COM-PORT-OPTION and discards any data that arrives
  // meanwhile. Any status but kFailed falls through to the check below, so a silent server and a
  // refusing one both end in kFailed.
  status = Pump(
      std::min(deadline, Clock::now() + kAnswerLimit),
      [this] { return comPortTaken_ || comPortRefused_; }, &ignored, detail);
  if (status == SerialStatus::kFailed) return status;
  if (!comPortTaken_) {
    *detail = "the server does not take COM-PORT-OPTION (RFC 2217)";
    return SerialStatus::kFailed;
  }
  return SerialStatus::kOk;
}

SerialStatus Rfc2217Line::ApplySettings(const SerialLineSettings& settings,
                                        Clock::time_point deadline,
                                        std::string* detail) {
  // Start clears applied_, so the first frame on every connection sends the settings; after that,
  // unchanged settings cost no round trip.
  if (applied_ == settings) return SerialStatus::kOk;
  // The baud rate goes out as four bytes, most significant first: 9600 is 0x00002580, so {0x00,
  // 0x00, 0x25, 0x80}.
  const auto baud = static_cast<std::uint32_t>(settings.baudRate);
  const std::uint8_t stopSize = static_cast<std::uint8_t>(settings.stopBits);
  const std::vector<std::vector<std::uint8_t>> asked = {
      {static_cast<std::uint8_t>(baud >> 24),
       static_cast<std::uint8_t>(baud >> 16),
       static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)},
      {static_cast<std::uint8_t>(settings.dataBits)},
      {ParityOf(settings.parity)},
      {stopSize}};
  const std::uint8_t codes[] = {kSetBaudRate, kSetDataSize, kSetParity,
                                kSetStopSize};
  // All four commands go out in one send, and Ask waits for the four answers together.
  std::vector<std::uint8_t> commands;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    Append(&commands, ComPort(codes[i], asked[i]));
  }
  const SerialStatus status =
      Ask(commands, {std::begin(codes), std::end(codes)}, deadline,
          "the line settings", detail);
  if (status != SerialStatus::kOk) return status;
  // The server answers each set command with the value it now uses, so any answer that differs
  // from the one asked means the port runs at other settings.
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (answers_[codes[i]] != asked[i]) {
      *detail = "the server took other line settings (command " +
                std::to_string(codes[i]) + ")";
      return SerialStatus::kBadSettings;
    }
  }
  // Stored only after all four answers matched, so settings the server refused are asked for again
  // before the next frame.
  applied_ = settings;
  return SerialStatus::kOk;
}

SerialStatus Rfc2217Line::DropStaleInput(Clock::time_point deadline,
                                         std::string* detail) {
  // Ask drops the data that comes before the purge's answer, which also covers bytes already in
  // flight on the connection.
  return Ask(ComPort(kPurgeData, {kPurgeReceived}), {kPurgeData}, deadline,
             "PURGE-DATA", detail);
}

std::vector<std::uint8_t> Rfc2217Line::Encode(
    const std::vector<std::uint8_t>& frame) const {
  // Escaping keeps a data byte with a Telnet command's value from being read as a command by the
  // server.
  return Codec::Escape(frame);
}

void Rfc2217Line::Decode(const std::uint8_t* bytes, std::size_t size,
                         std::vector<std::uint8_t>* data) {
  std::vector<Codec::Command> commands;
  // Data bytes are appended to `data`; the commands found in this chunk are then handled in the
  // order the codec returned them.
  codec_.Feed(bytes, size, data, &commands);
  for (const Codec::Command& command : commands) Take(command);
}

void Rfc2217Line::Take(const Codec::Command& command) {
  const std::uint8_t option = command.option;
  switch (command.verb) {
    case Codec::kWill:
      // The server's own BINARY and SUPPRESS-GO-AHEAD are welcome; its
      // ECHO and anything else not.
      if (option != kComPort && IsOurs(option)) {
        // The bitsets make each DO or DONT go out at most once per connection, so a server that
        // repeats an offer gets no second answer.
        if (!do_.test(option)) Queue(Codec::Negotiation(Codec::kDo, option));
        do_.set(option);
      } else if (!dont_.test(option)) {
        Queue(Codec::Negotiation(Codec::kDont, option));
        dont_.set(option);
      }
      break;
    case Codec::kDo:
      // A DO for an option Start already offered is the server's agreement and gets no second
      // WILL; DO COM-PORT-OPTION is what Start waits for.
      if (IsOurs(option)) {
        if (!will_.test(option)) {
          Queue(Codec::Negotiation(Codec::kWill, option));
        }
        will_.set(option);
        if (option == kComPort) comPortTaken_ = true;
      } else if (!wont_.test(option)) {
        Queue(Codec::Negotiation(Codec::kWont, option));
        wont_.set(option);
      }
      break;
    case Codec::kDont:
      if (option == kComPort) comPortRefused_ = true;
      break;
    // Only answers, with codes above kServerOffset, are kept, filed under the client's code:
    // payload {101, 0, 0, 37, 128} stores {0, 0, 37, 128} under 1.
    case Codec::kSb:
      if (option == kComPort && !command.payload.empty() &&
          command.payload[0] > kServerOffset) {
        answers_[command.payload[0] - kServerOffset] =
            std::vector<std::uint8_t>(command.payload.begin() + 1,
                                      command.payload.end());
      }
      break;
    // WONT and every other verb change nothing.
    default:
      break;
  }
}

SerialStatus Rfc2217Line::Ask(const std::vector<std::uint8_t>& commands,
                              const std::vector<std::uint8_t>& codes,
                              Clock::time_point deadline,
                              const std::string& what, std::string* detail) {
  // Old answers to these codes are erased first, so an answer from an earlier exchange cannot end
  // this wait.
  for (std::uint8_t code : codes) answers_.erase(code);
  SerialStatus status = Send(commands, deadline, detail);
  if (status != SerialStatus::kOk) return status;
  std::vector<std::uint8_t> dropped;
  // The wait ends when every code has an answer, or at kAnswerLimit or the deadline, whichever
  // comes first.
  status = Pump(
      std::min(deadline, Clock::now() + kAnswerLimit),
      [&] {
        return std::all_of(codes.begin(), codes.end(), [&](std::uint8_t code) {
          return answers_.count(code) != 0;
        });
      },
      &dropped, detail);
  // A timeout here is the server failing, not a device staying silent, so it becomes kFailed with
  // a detail that names `what`.
  if (status == SerialStatus::kSilent) {
    *detail = "no answer from the server to " + what;
    return SerialStatus::kFailed;
  }
  return status;
}

}  // namespace tool
