#ifndef TOOL_LOG_PARSE_INT32_H_
#define TOOL_LOG_PARSE_INT32_H_

#include <string>

namespace tool {

// The system's one conversion of text to a 32-bit integer: reads `text` as
// strtol does with `base` (0: decimal, hexadecimal with a 0x prefix, octal
// with a leading zero); leading white space is skipped and a sign is
// accepted. Returns the number read: 0 when the text has no digits, the
// leading number when characters follow it ("12ab" gives 12), the nearest
// 32-bit limit when it is beyond them. `*whole`, when `whole` is not null,
// tells whether the text is one number within 32 bits and nothing else: not
// empty, nothing after the number (a trailing blank neither, nor anything
// after an embedded zero byte). Thread-safe.
int ReadInt32(const std::string& text, int base, bool* whole);

// ReadInt32 with base 0 where only a whole number will do: true, with the
// number in `*value`, when the text is one; false, leaving `*value`
// untouched, otherwise. Thread-safe.
bool ParseInt32(const std::string& text, int* value);

}  // namespace tool

#endif  // TOOL_LOG_PARSE_INT32_H_
