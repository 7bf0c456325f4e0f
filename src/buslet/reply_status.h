#ifndef TOOL_BUSLET_REPLY_STATUS_H_
#define TOOL_BUSLET_REPLY_STATUS_H_

#include <cstdint>

namespace tool {

// The status field of Buslet's reply records. 0 and 1 mean what the
// services already read from every communication service: a device answered,
// or it stayed silent. The others say that the line itself could not be
// used, so that a dead adapter never looks like a silent device.
namespace reply_status {

inline constexpr std::int32_t kAnswered = 0;
inline constexpr std::int32_t kSilent = 1;
inline constexpr std::int32_t kMalformedRecord = 2;
inline constexpr std::int32_t kPortMissing = 3;  // no device, or none set
inline constexpr std::int32_t kPortBusy = 4;     // locked by another program
inline constexpr std::int32_t kPortFailed = 5;   // failed during the exchange
inline constexpr std::int32_t kBadLineSettings = 6;  // unknown or refused

}  // namespace reply_status
}  // namespace tool

#endif  // TOOL_BUSLET_REPLY_STATUS_H_
