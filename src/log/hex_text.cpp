/*
 * Writes bytes as hex text, taking the digit case and separator from a small style table.
 */
#include "log/hex_text.h"

namespace tool {
namespace {

struct StyleEntry {
  HexStyle style;
  const char* digits;
  const char* separator;
};

constexpr StyleEntry kStyles[] = {
    {HexStyle::kCompactLower, "0123456789abcdef", ""},
    {HexStyle::kSpacedUpper, "0123456789ABCDEF", " "},
};

}  // namespace

std::string HexText(const std::uint8_t* bytes, std::size_t count,
                    HexStyle style) {
  // A style missing from the table falls back to the first entry, compact lower case.
  const StyleEntry* entry = &kStyles[0];
  for (const StyleEntry& candidate : kStyles) {
    if (candidate.style == style) entry = &candidate;
  }
  std::string text;
  // Three characters per byte covers two digits plus a one-character separator.
  text.reserve(3 * count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += entry->separator;
    // The high nibble comes first: {0x0A, 0x46} in spaced style gives "0A 46".
    text += entry->digits[bytes[i] >> 4];
    text += entry->digits[bytes[i] & 0x0F];
  }
  return text;
}

std::string HexText(const std::vector<std::uint8_t>& bytes, HexStyle style) {
  return HexText(bytes.data(), bytes.size(), style);
}

}  // namespace tool
