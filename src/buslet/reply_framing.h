#ifndef TOOL_BUSLET_REPLY_FRAMING_H_
#define TOOL_BUSLET_REPLY_FRAMING_H_

#include <cstdint>
#include <vector>

namespace tool {

// When a device's reply is complete. Every reply ends at the line's gap, a
// silence after its last byte; a framing that knows the reply's form ends it
// as soon as its last byte has come, without waiting for the gap. The
// channel picks the framing from the request it sends, and the serial port
// asks it after each read.
//
// A small value; immutable and safe to share between threads.
class ReplyFraming {
 public:
  // The framing of the reply to `request`: a CompoWay/F request (STX,
  // printable text, ETX, BCC) ends its reply at the reply's ETX and BCC;
  // any other, Modbus RTU among them, at the gap. The request decides, not
  // the reply: a Modbus reply from slave 2 starts with STX's value too.
  static ReplyFraming ForRequest(const std::vector<std::uint8_t>& request);
  // Ends every reply at the gap.
  static ReplyFraming AtGap();

  // Whether `reply`, all bytes so far, is complete before the gap.
  bool IsComplete(const std::vector<std::uint8_t>& reply) const;

 private:
  enum class Rule { kGap, kCompowayEnd };
  explicit ReplyFraming(Rule rule) : rule_(rule) {}

  Rule rule_;
};

}  // namespace tool

#endif  // TOOL_BUSLET_REPLY_FRAMING_H_
