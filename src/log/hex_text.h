#ifndef TOOL_LOG_HEX_TEXT_H_
#define TOOL_LOG_HEX_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// How HexText writes bytes: the services' and the stand-in's compact
// lower-case runs ("0a4605"), or Buslet's upper-case bytes apart
// ("0A 46 05").
enum class HexStyle { kCompactLower, kSpacedUpper };

// `count` bytes at `bytes` as two hex digits each, in `style`; "" for none.
// `bytes` may be null when `count` is 0. Keeps no state; safe from any
// thread.
std::string HexText(const std::uint8_t* bytes, std::size_t count,
                    HexStyle style = HexStyle::kCompactLower);
std::string HexText(const std::vector<std::uint8_t>& bytes,
                    HexStyle style = HexStyle::kCompactLower);

}  // namespace tool

#endif  // TOOL_LOG_HEX_TEXT_H_
