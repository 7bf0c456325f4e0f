#ifndef TOOL_BUSLET_REPLY_FRAMING_H_
#define TOOL_BUSLET_REPLY_FRAMING_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool {

// When a device's reply is complete. Every reply ends at the line's gap, a
// silence after its last byte; a framing that knows the reply's form ends it
// as soon as its last byte has come, without waiting for the gap. The
// channel picks the framing from the request it sends, and the line asks it
// after each read.
//
// A small value; immutable and safe to share between threads.
class ReplyFraming {
 public:
  // The framing of the reply to `request`, which decides, not the reply (a
  // Modbus reply from slave 2 starts with STX's value too):
  // - a CompoWay/F request (STX, printable text, ETX, BCC): at the reply's
  //   ETX and BCC;
  // - a Modbus RTU request with a right CRC: at the length its function
  //   implies -- the request's own for 0x06, 0x08 and the vendor function
  //   0x46, whose replies echo it; 8 bytes for 0x10; 5 bytes for an
  //   exception -- and only where the CRC over those bytes checks;
  // - anything else: at the gap.
  static ReplyFraming ForRequest(const std::vector<std::uint8_t>& request);
  // Ends every reply at the gap.
  static ReplyFraming AtGap();

  // The length of the complete reply at the start of `reply`, all bytes so
  // far; 0 while it is not complete before the gap. Bytes beyond it are
  // not part of the reply.
  std::size_t CompleteLength(const std::vector<std::uint8_t>& reply) const;

 private:
  enum class Rule { kGap, kCompowayEnd, kModbusLength };
  ReplyFraming(Rule rule, std::uint8_t function, std::size_t length)
      : rule_(rule), function_(function), length_(length) {}

  Rule rule_;
  // kModbusLength: the request's function code and its normal reply's
  // length, 0 when only an exception reply's length is known.
  std::uint8_t function_;
  std::size_t length_;
};

}  // namespace tool

#endif  // TOOL_BUSLET_REPLY_FRAMING_H_
