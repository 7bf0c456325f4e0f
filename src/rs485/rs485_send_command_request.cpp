/*
 * Connects an access request's callbacks to a future that a waiting thread reads. A successful
 * exchange whose status is answered delivers the reply bytes from the length field onward. Every
 * other outcome delivers an empty pointer. Complete makes sure the promise is set only once.
 */
#include "rs485/rs485_send_command_request.h"

#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "rs485/rs485_access_request.h"
#include "rs485/rs485_record_layout.h"
#include "rs485/rs485_reply_record.h"

namespace tool {
namespace {

// The length field, the uninterpreted byte and the frame.
constexpr int kReplyHeaderBytes =
    record::kReplyFrameOffset - record::kReplyLengthOffset;

}  // namespace

RS485SendCommandRequest::RS485SendCommandRequest(std::string socketPath)
    : socketPath_(std::move(socketPath)) {}

std::future<std::shared_ptr<ByteDataHolder>>
RS485SendCommandRequest::GetFuture() {
  return promise_.get_future();
}

RS485AccessRequest* RS485SendCommandRequest::CreateAccessRequest() {
  return new RS485AccessRequest(this, socketPath_);
}

void RS485SendCommandRequest::OnResult(int code, const std::uint8_t* reply) {
  // True only when the service returned a record with kOk, whatever status that record carries.
  serviceAnswered_ = reply != nullptr && code == RS485AccessRequest::kOk;
  if (!serviceAnswered_) {
    Complete(nullptr);
    return;
  }
  std::shared_ptr<ByteDataHolder> holder;
  try {
    // The worker's receive buffer is zero-filled and always this long.
    const std::optional<Rs485ReplyRecord> decoded =
        Rs485ReplyRecord::Decode(reply, record::kReplyRecordSize);
    // A decode failure or a non-zero status leaves holder empty, so the future still delivers a
    // null pointer.
    if (decoded && decoded->status == reply_status::kAnswered) {
      // Size is the frame plus 3 header bytes: a 5-byte frame copies 8 bytes, starting at reply
      // offset 68.
      holder = std::make_shared<ByteDataHolder>(
          static_cast<int>(decoded->frame.size()) + kReplyHeaderBytes);
      std::memcpy(holder->GetData(), reply + record::kReplyLengthOffset,
                  holder->GetSize());
    }
  } catch (const std::bad_alloc&) {
    // Allocation failure still completes the future, but with an empty pointer instead of a
    // partial reply.
    holder.reset();
  }
  Complete(std::move(holder));
}

void RS485SendCommandRequest::OnDropped() { Complete(nullptr); }

void RS485SendCommandRequest::Complete(std::shared_ptr<ByteDataHolder> reply) {
  // The first call wins; a later OnDropped after OnResult is ignored rather than setting the
  // promise twice.
  if (completed_.exchange(true)) return;
  promise_.set_value(std::move(reply));
}

}  // namespace tool
