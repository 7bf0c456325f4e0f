#ifndef TOOL_BUSLET_TELNET_CODEC_H_
#define TOOL_BUSLET_TELNET_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool {

// Telnet's framing of a TCP connection, as RFC 2217 converters speak it:
// data bytes, with the command byte IAC (255) doubled, and commands --
// negotiations (IAC WILL, WONT, DO or DONT, and an option), sub-negotiations
// (IAC SB, an option, bytes, IAC SE) and two-byte commands (IAC and a verb).
//
// Feed takes the bytes as they arrive, in pieces of any size, and keeps a
// command cut between two pieces for the next. Not thread-safe; one object
// per connection.
class TelnetCodec {
 public:
  static constexpr std::uint8_t kIac = 255;
  static constexpr std::uint8_t kDont = 254;
  static constexpr std::uint8_t kDo = 253;
  static constexpr std::uint8_t kWont = 252;
  static constexpr std::uint8_t kWill = 251;
  static constexpr std::uint8_t kSb = 250;
  static constexpr std::uint8_t kSe = 240;
  // A sub-negotiation's bytes beyond this are dropped: no option this
  // program speaks has more, and a server must not make it hoard memory.
  static constexpr std::size_t kMaxPayload = 64;

  // One command received.
  struct Command {
    std::uint8_t verb = 0;    // kWill, kWont, kDo, kDont, kSb, or another
    std::uint8_t option = 0;  // of a negotiation or a sub-negotiation
    std::vector<std::uint8_t> payload;  // a sub-negotiation's, unescaped
  };

  // `data` with every IAC doubled.
  static std::vector<std::uint8_t> Escape(
      const std::vector<std::uint8_t>& data);
  // IAC `verb` `option`.
  static std::vector<std::uint8_t> Negotiation(std::uint8_t verb,
                                               std::uint8_t option);
  // IAC SB `option` `payload` (escaped) IAC SE.
  static std::vector<std::uint8_t> Subnegotiation(
      std::uint8_t option, const std::vector<std::uint8_t>& payload);

  // Appends the data bytes among `size` bytes at `bytes` to `data` and the
  // commands they complete to `commands`.
  void Feed(const std::uint8_t* bytes, std::size_t size,
            std::vector<std::uint8_t>* data, std::vector<Command>* commands);
  // Forgets a command cut short, for a new connection.
  void Reset();

 private:
  enum class State { kData, kIac, kOption, kSbOption, kSbData, kSbIac };

  State state_ = State::kData;
  Command pending_;
};

}  // namespace tool

#endif  // TOOL_BUSLET_TELNET_CODEC_H_
