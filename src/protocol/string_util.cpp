/*
 * Wraps ReadInt32 into a conversion that reports errors through a flag and a strict parser that
 * accepts only a whole number.
 */
#include "protocol/string_util.h"

#include <cctype>

#include "log/parse_int32.h"

namespace tool {

int StringUtil::StringToInt(const std::string& text, int* error) {
  return StringToInt(text, error, 0);
}

int StringUtil::StringToInt(const std::string& text, int* error, int base) {
  bool whole = false;
  const int value = ReadInt32(text, base, &whole);
  // The error flag is only ever set and never cleared, so a caller can run several conversions and
  // check the flag once.
  if (!whole && error != nullptr) *error = -1;
  return value;
}

bool StringUtil::ParseWholeNumber(const std::string& text, int base,
                                  int* value) {
  // strtol takes the leading blanks; the trailing ones are cut here.
  std::string::size_type end = text.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
    --end;
  }
  bool whole = false;
  // Only trailing blanks are cut here; for example, " 0x1A " with base 0 gives 26.
  const int number = ReadInt32(text.substr(0, end), base, &whole);
  if (!whole) return false;
  *value = number;
  return true;
}

}  // namespace tool
