#include "log/parse_int32.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace tool {

int ReadInt32(const std::string& text, int base, bool* whole) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(begin, &end, base);
  // `end` short of the terminator means trailing characters, or an embedded
  // zero byte that strtol cannot see past; no digits leave it at `begin`.
  bool isWhole = !text.empty() && end != begin && end == begin + text.size() &&
                 errno != ERANGE;
  // long is 32 bits on the gateway and 64 bits on a development host: limit
  // the range explicitly so that both read the same texts alike.
  if (number > INT32_MAX) {
    number = INT32_MAX;
    isWhole = false;
  } else if (number < INT32_MIN) {
    number = INT32_MIN;
    isWhole = false;
  }
  if (whole != nullptr) *whole = isWhole;
  return static_cast<int>(number);
}

bool ParseInt32(const std::string& text, int* value) {
  bool whole = false;
  const int number = ReadInt32(text, 0, &whole);
  if (!whole) return false;
  *value = number;
  return true;
}

}  // namespace tool
