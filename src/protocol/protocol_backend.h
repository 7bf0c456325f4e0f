#ifndef TOOL_PROTOCOL_PROTOCOL_BACKEND_H_
#define TOOL_PROTOCOL_PROTOCOL_BACKEND_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "protocol/compoway_command.h"
#include "protocol/modbus_command.h"
#include "protocol/setting_range.h"
#include "rs485/byte_data_holder.h"

namespace tool {

// One device protocol: how its frames are built, how a reply is judged
// against the frame that was sent, and which device addresses it carries.
// Each protocol has exactly one backend, shared by both services; what a
// service sends in a protocol is that service's own data. Constant data,
// safe to read from any thread.
struct ProtocolBackend {
  // The protocol's number where settings are stored and requests and scan
  // replies name it (DeviceConnectionParams::checkKind).
  int checkKind;
  // Request text as command bytes (a 2-byte frame length, least
  // significant first, then the frame with its check bytes); empty, with
  // an Error log line, when the text cannot be framed.
  std::shared_ptr<ByteDataHolder> (*createCommand)(const std::string& text);
  // Whether `reply` (2-byte length, one uninterpreted byte, frame) answers
  // the `sentLength` command bytes at `sent`, both already past the shared
  // size checks of SendDeviceSettingCommandResult. `compareLength` is how
  // many leading frame bytes a reply that repeats its request repeats; a
  // protocol that judges otherwise ignores it. Logs what it compared.
  bool (*checkReply)(const std::uint8_t* sent, int sentLength,
                     const ByteDataHolder& reply, int compareLength);
  // The device address field of a request template, from the address as
  // a request gave it.
  std::string (*addressField)(const std::string& addressText);
  // The device addresses the protocol carries.
  SettingRange addressRange;
};

// CompoWay/F: node numbers 0 to 99, carried as the text of the node field
// as it stands; a reply is judged by its end code.
inline constexpr ProtocolBackend kCompowayF = {
    0,
    CompowayCommand::CreateCommand,
    CompowayCommand::CheckReply,
    CompowayCommand::AddressField,
    {0, 99},
};

// Modbus RTU: slave addresses 1 to 247 (the broadcast address 0 gets no
// answer), carried as hexadecimal digits; a reply must repeat the first
// bytes of its request.
inline constexpr ProtocolBackend kModbusRtu = {
    1,
    ModbusCommand::CreateCommand,
    ModbusCommand::CheckReply,
    ModbusCommand::AddressField,
    {1, 247},
};

// Every backend, by its number.
inline constexpr const ProtocolBackend* kProtocolBackends[] = {&kCompowayF,
                                                               &kModbusRtu};
static_assert(kProtocolBackends[0]->checkKind == 0 &&
                  kProtocolBackends[1]->checkKind == 1,
              "kProtocolBackends is indexed by the protocol number");

// The backend of the protocol number `checkKind`; a number that names no
// protocol is Modbus RTU, as the requests have it.
const ProtocolBackend& ProtocolBackendFor(int checkKind);

// The entry of `table` whose `backend` member points at `backend`; null
// when the table has none. A service keeps what it sends in each protocol
// in such a table.
template <typename Entry, std::size_t N>
const Entry* FindForBackend(const Entry (&table)[N],
                            const ProtocolBackend& backend) {
  for (const Entry& entry : table) {
    if (entry.backend == &backend) return &entry;
  }
  return nullptr;
}

}  // namespace tool

#endif  // TOOL_PROTOCOL_PROTOCOL_BACKEND_H_
