/*
 * Shared pieces of the service tests: the executable descriptors and deliverables, the log path,
 * the parsing of log messages, and the fixture's start and stop steps, which keep at most one
 * ServiceProcess in process_.
 */
#include "process/service_test.h"

#include <regex>

#include "support/test_files.h"

namespace tool {
namespace testing {

int skyletExecutable = -1;
int wattletExecutable = -1;
int setletExecutable = -1;

const Deliverable kSkylet = {"Skylet", &skyletExecutable};
const Deliverable kWattlet = {"Wattlet", &wattletExecutable};

void PrintTo(const Deliverable& deliverable, std::ostream* out) {
  *out << deliverable.name;
}

std::string LogPath(const std::string& home, const Deliverable& deliverable) {
  return home + "/Log/Tool/" + deliverable.name + ".log";
}

std::vector<std::string> Messages(const std::string& text) {
  std::vector<std::string> messages;
  // Example: "[12:00 UTC] [INFO] ToolManager Stop" gives group 1 "INFO" and group 2 "ToolManager
  // Stop". A line that does not match is kept with a marker, so it still shows in the list.
  const std::regex layout(R"(^\[[^\]]*\] \[([A-Z]+)\] (.*)$)");
  for (const std::string& line : SplitLines(text)) {
    std::smatch match;
    messages.push_back(std::regex_match(line, match, layout)
                           ? match[1].str() + " " + match[2].str()
                           : "unexpected layout: " + line);
  }
  return messages;
}

std::string ServiceTest::StartAndAwait(const Deliverable& deliverable,
                                       const std::string& home) {
  // emplace first destroys any earlier process, whose destructor kills it; the service runs in
  // /tmp.
  process_.emplace(*deliverable.executable, deliverable.name, "/tmp");
  EXPECT_TRUE(process_->Start());
  const std::string log = LogPath(home, deliverable);
  EXPECT_TRUE(WaitForFileContaining(log, "StartLifecheck", kStartTimeout));
  return log;
}

void ServiceTest::StopInOrder(int stopSignal) {
  process_->Signal(stopSignal);
  EXPECT_EQ(process_->WaitForExit(kStopTimeout), 0);
}

}  // namespace testing
}  // namespace tool
