#ifndef TOOL_TESTS_PROCESS_SETLET_TEST_H_
#define TOOL_TESTS_PROCESS_SETLET_TEST_H_

#include <Poco/JSON/Object.h>

#include <chrono>
#include <string>
#include <vector>

#include "process/device_command_test.h"

namespace tool {
namespace testing {

// The stand-in's options for a short silence: an unanswered probe costs
// 20 ms, as does a scan's shortest line time-out.
extern const std::vector<std::string> kShortSilence;

struct SetletRun {
  int status = -1;
  std::string out;
  std::string err;
};

// setlet run against a service and the stand-in, with a state directory
// of the test's own.
class SetletTest : public DeviceCommandTest {
 protected:
  explicit SetletTest(const Deliverable& deliverable)
      : DeviceCommandTest(deliverable) {}

  void SetUp() override;

  // Runs setlet to its end; fails the test when it outlasts `timeout`.
  static SetletRun Run(const std::vector<std::string>& arguments,
                       std::chrono::milliseconds timeout =
                           std::chrono::seconds(30) * kTimeScale);
};

// setlet's --json document; fails the test when it is not one.
Poco::JSON::Object::Ptr ParseReport(const std::string& text);

// "channel:address:baud:param" of a device in setlet's JSON, "" for none.
std::string DeviceText(const Poco::JSON::Object::Ptr& report,
                       const std::string& field);

}  // namespace testing
}  // namespace tool

#endif  // TOOL_TESTS_PROCESS_SETLET_TEST_H_
