/*
 * Turns a string of hex digit pairs into bytes, filling a local vector so that the caller's vector
 * changes only when every pair parses.
 */
#include "rs485_stand_in/hex_text.h"

#include <utility>

namespace stand_in {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseHexText(const std::string& text, std::vector<uint8_t>* bytes) {
  if (text.size() % 2 != 0) return false;
  std::vector<uint8_t> parsed;
  parsed.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = DigitValue(text[i]);
    const int low = DigitValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // For example, "a3" gives high 10 and low 3, so 10 << 4 | 3 = 0xA3.
    parsed.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  *bytes = std::move(parsed);
  return true;
}

}  // namespace stand_in
