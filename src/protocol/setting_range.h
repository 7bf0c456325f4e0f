#ifndef TOOL_PROTOCOL_SETTING_RANGE_H_
#define TOOL_PROTOCOL_SETTING_RANGE_H_

namespace tool {

// The values, `min` to `max`, that one of a device's settings can take.
// Constant data.
struct SettingRange {
  int min;
  int max;

  constexpr bool Contains(int value) const {
    return value >= min && value <= max;
  }
};

}  // namespace tool

#endif  // TOOL_PROTOCOL_SETTING_RANGE_H_
