/*
 * Maps a stored protocol number to its backend by table index; any number outside the table yields
 * Modbus RTU.
 */
#include "protocol/protocol_backend.h"

namespace tool {

const ProtocolBackend& ProtocolBackendFor(int checkKind) {
  if (checkKind >= 0 &&
      checkKind < static_cast<int>(std::size(kProtocolBackends))) {
    return *kProtocolBackends[checkKind];
  }
  return kModbusRtu;
}

}  // namespace tool
