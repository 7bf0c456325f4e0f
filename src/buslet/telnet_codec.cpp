/*
 * Encodes outgoing Telnet bytes and decodes incoming ones. Escape doubles each IAC in data, and
 * Negotiation and Subnegotiation build command sequences, the latter escaping its payload. Feed
 * runs a byte-at-a-time state machine whose state_ and pending_ hold a command split across calls,
 * so pieces can arrive in any sizes. Reset returns that machine to plain data for a new
 * connection.
 */
#include "buslet/telnet_codec.h"

namespace tool {

std::vector<std::uint8_t> TelnetCodec::Escape(
    const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> escaped;
  // The reserve is only a lower bound, since each IAC adds a byte: {1, 255, 2} becomes {1, 255,
  // 255, 2}.
  escaped.reserve(data.size());
  for (std::uint8_t byte : data) {
    escaped.push_back(byte);
    if (byte == kIac) escaped.push_back(kIac);
  }
  return escaped;
}

std::vector<std::uint8_t> TelnetCodec::Negotiation(std::uint8_t verb,
                                                   std::uint8_t option) {
  return {kIac, verb, option};
}

std::vector<std::uint8_t> TelnetCodec::Subnegotiation(
    std::uint8_t option, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> bytes = {kIac, kSb, option};
  const std::vector<std::uint8_t> escaped = Escape(payload);
  bytes.insert(bytes.end(), escaped.begin(), escaped.end());
  bytes.push_back(kIac);
  bytes.push_back(kSe);
  return bytes;
}

void TelnetCodec::Feed(const std::uint8_t* bytes, std::size_t size,
                       std::vector<std::uint8_t>* data,
                       std::vector<Command>* commands) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = bytes[i];
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else {
          data->push_back(byte);
        }
        break;
      case State::kIac:
        if (byte == kIac) {
          data->push_back(kIac);
          state_ = State::kData;
        } else if (byte == kSb) {
          state_ = State::kSbOption;
        } else if (byte >= kWill) {
          pending_ = {byte, 0, {}};
          state_ = State::kOption;
        } else {
          // Any other verb, 249 or below, is a two-byte command with option 0 and no payload.
          commands->push_back({byte, 0, {}});
          state_ = State::kData;
        }
        break;
      case State::kOption:
        pending_.option = byte;
        commands->push_back(pending_);
        state_ = State::kData;
        break;
      case State::kSbOption:
        // The verb kSb marks the command as a sub-negotiation for whoever reads `commands`.
        pending_ = {kSb, byte, {}};
        state_ = State::kSbData;
        break;
      case State::kSbData:
        if (byte == kIac) {
          state_ = State::kSbIac;
        } else if (pending_.payload.size() < kMaxPayload) {
          pending_.payload.push_back(byte);
        }
        break;
      case State::kSbIac:
        if (byte == kSe) {
          commands->push_back(pending_);
          state_ = State::kData;
        } else {
          // IAC IAC is a data byte of the sub-negotiation; anything else
          // after IAC inside it is taken as that byte too.
          if (pending_.payload.size() < kMaxPayload) {
            pending_.payload.push_back(byte);
          }
          state_ = State::kSbData;
        }
        break;
    }
  }
}

void TelnetCodec::Reset() {
  state_ = State::kData;
  pending_ = {};
}

}  // namespace tool
