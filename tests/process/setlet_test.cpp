/*
 * Shared helpers for the setlet process tests. SetletTest points the cache directory into /tmp.
 * Run starts setlet as a child process and gathers its exit status and output. ParseReport and
 * DeviceText turn its --json output into text that can be compared.
 */
#include "process/setlet_test.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <stdlib.h>

namespace tool {
namespace testing {

const std::vector<std::string> kShortSilence = {"--silence-ms", "20"};

void SetletTest::SetUp() {
  // /tmp is the sandbox's own: the state file starts empty in each test.
  setenv("XDG_CACHE_HOME", "/tmp/setlet-cache", 1);
}

SetletRun SetletTest::Run(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds timeout) {
  ServiceProcess setlet(setletExecutable, "setlet", "/tmp", arguments);
  SetletRun run;
  // A failed start returns status -1 with empty output, so the caller's status assertion fails as
  // well.
  if (!setlet.Start()) {
    ADD_FAILURE() << "setlet did not start";
    return run;
  }
  const auto status = setlet.WaitForExit(timeout);
  EXPECT_TRUE(status) << "setlet still runs";
  // An empty optional, meaning setlet outlived the timeout, becomes -1.
  run.status = status.value_or(-1);
  run.out = setlet.Stdout();
  run.err = setlet.Stderr();
  return run;
}

Poco::JSON::Object::Ptr ParseReport(const std::string& text) {
  try {
    Poco::JSON::Parser parser;
    return parser.parse(text).extract<Poco::JSON::Object::Ptr>();
  } catch (const Poco::Exception& e) {
    ADD_FAILURE() << "not a JSON object: " << e.displayText() << "\n" << text;
    return new Poco::JSON::Object;
  }
}

std::string DeviceText(const Poco::JSON::Object::Ptr& report,
                       const std::string& field) {
  const Poco::JSON::Object::Ptr device = report->getObject(field);
  // E.g. a device with channel 1, address 5, baud 3 and param 2 gives "1:5:3:2".
  if (device.isNull()) return "";
  return std::to_string(device->getValue<int>("channel")) + ":" +
         std::to_string(device->getValue<int>("address")) + ":" +
         std::to_string(device->getValue<int>("baud")) + ":" +
         std::to_string(device->getValue<int>("param"));
}

}  // namespace testing
}  // namespace tool
