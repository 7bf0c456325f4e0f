#ifndef TOOL_TESTS_RS485_COM_SERVICE_TEST_H_
#define TOOL_TESTS_RS485_COM_SERVICE_TEST_H_

#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tool {
namespace testing {

// Logging at Debug into a private directory, and a socket path in that
// directory, where a test may start a FakeComService.
class ComServiceTest : public ::testing::Test {
 protected:
  ComServiceTest();

  std::string SocketPath() const { return root_.path() + "/com.sock"; }

  // The messages logged so far ("<tag> <text>", without time and level).
  std::vector<std::string> LoggedMessages() const;

  // Waits up to 5 s until `message` has been logged.
  bool AwaitMessage(const std::string& message) const;

 private:
  Poco::TemporaryFile root_;
};

}  // namespace testing
}  // namespace tool

#endif  // TOOL_TESTS_RS485_COM_SERVICE_TEST_H_
