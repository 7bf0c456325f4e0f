/*
 * Copies status, pass-on byte and frame into the shared record type, whose Encode yields the wire
 * bytes.
 */
#include "rs485_stand_in/reply_record.h"

namespace stand_in {

std::vector<uint8_t> EncodeReplyRecord(const ReplyRecord& reply) {
  tool::Rs485ReplyRecord encoded;
  encoded.status = reply.status;
  encoded.passOn = reply.passOn;
  encoded.frame = reply.frame;
  return encoded.Encode();
}

}  // namespace stand_in
