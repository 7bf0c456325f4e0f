#ifndef TOOL_PROTOCOL_COMPOWAY_COMMAND_H_
#define TOOL_PROTOCOL_COMPOWAY_COMMAND_H_

#include <cstdint>
#include <memory>
#include <string>

#include "rs485/byte_data_holder.h"

namespace tool {

// CompoWay/F: builds the command bytes of a frame and judges a reply. The
// operations of the kCompowayF backend (ProtocolBackend). Stateless; safe
// from any thread.
class CompowayCommand {
 public:
  // The bytes that open a frame's text and close it, before the BCC.
  static constexpr std::uint8_t kStx = 0x02;
  static constexpr std::uint8_t kEtx = 0x03;

  virtual ~CompowayCommand() = default;

  // `text` (node number, sub-address, SID, request codes and data, as ASCII)
  // framed as command bytes: the frame length in two bytes, least
  // significant first, then STX, the text, ETX and the BCC over text and
  // ETX. Any text is framed; never empty.
  static std::shared_ptr<ByteDataHolder> CreateCommand(const std::string& text);

  // True when the reply frame's end code (the two characters after STX,
  // node number and sub-address) is "00"; the reply's other fields are not
  // compared with the `sentLength` command bytes at `sent`. A reply too
  // short to hold the end code is a size error. `compareLength` is unused.
  static bool CheckReply(const std::uint8_t* sent, int sentLength,
                         const ByteDataHolder& reply, int compareLength);

  // `addressText` as it stands: the node field carries the text.
  static std::string AddressField(const std::string& addressText);
};

}  // namespace tool

#endif  // TOOL_PROTOCOL_COMPOWAY_COMMAND_H_
