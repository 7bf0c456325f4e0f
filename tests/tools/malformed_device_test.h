#ifndef TOOL_TESTS_TOOLS_MALFORMED_DEVICE_TEST_H_
#define TOOL_TESTS_TOOLS_MALFORMED_DEVICE_TEST_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "rs485_stand_in/device_kinds.h"

namespace stand_in {

// Expects each of `values` to be refused as a channel's device with a
// one-line error that names the device kind `kind`.
inline void ExpectMalformedDevicesRefused(
    std::initializer_list<const char*> values, const std::string& kind) {
  for (const char* value : values) {
    SCOPED_TRACE(value);
    std::string error;
    EXPECT_FALSE(MakeChannelDevice(value, &error));
    EXPECT_NE(error.find(kind), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace stand_in

#endif  // TOOL_TESTS_TOOLS_MALFORMED_DEVICE_TEST_H_
