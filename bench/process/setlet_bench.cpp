#include "process/setlet_bench.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "process/http_exchange.h"
#include "process/request_text.h"
#include "process/scan_reply.h"
#include "process/service_process.h"
#include "process/service_sandbox.h"
#include "process/stand_in_process.h"
#include "rs485/device_line_tables.h"

namespace tool {
namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using testing::HttpExchange;
using testing::ServiceProcess;
using testing::StandInProcess;

// A real line's time-out, which the stand-in waits out for a probe no
// device answers unless the record asks for less.
constexpr char kLineSilenceMs[] = "500";
// What setlet asks for with --line-timeout, and the scan with its item.
constexpr char kLineTimeoutMs[] = "100";
// The direct scan's time budget: above the longest scan here (80 s).
constexpr char kScanBudgetSeconds[] = "300";
constexpr char kDefaultChannels[] = "1,2,3";
constexpr double kSkyletFindGoalSeconds = 25;
constexpr double kWattletFindGoalSeconds = 90;
constexpr double kSetupGoalSeconds = 60;
constexpr double kAddedGoalPercent = 5;
// Far beyond any run here, so that a hung process ends the benchmark.
constexpr auto kRunLimit = std::chrono::seconds(300);
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(5);
// setlet's state file, in the sandbox's /tmp and not the user's cache.
constexpr char kCacheHome[] = "/tmp/setlet-cache";

bool Fail(const std::string& what) {
  std::fprintf(stderr, "setlet: %s\n", what.c_str());
  return false;
}

template <std::size_t N>
std::string Join(const int (&values)[N]) {
  std::string text;
  for (int value : values) {
    if (!text.empty()) text += ",";
    text += std::to_string(value);
  }
  return text;
}

// One row: where the device sits, setlet's arguments and, when compared,
// the items of the service's own scan of the same.
struct Case {
  std::string what;
  bool skylet = true;
  std::string device;  // the stand-in's --device value
  std::vector<std::string> arguments;
  // "channel:address:baud:param" that setlet must report found.
  std::string found;
  std::vector<std::string> scanItems;  // empty: not compared
  double goalSeconds = 0;
  bool addedGoal = false;
};

const char* ScanCommand(bool skylet) {
  return skylet ? "ScanForWeatherSensor" : "ScanForKM50";
}

// The items of Skylet's scan of the default channels and line settings
// over `addresses`, and Wattlet's in `protocol` (0 CompoWay/F, 1 Modbus).
std::vector<std::string> SkyletScan(const std::string& addresses) {
  return {kDefaultChannels,   Join(skylet::kScanBaudrateOrder),
          addresses,          Join(skylet::kScanParamOrder),
          kScanBudgetSeconds, kLineTimeoutMs};
}

std::vector<std::string> WattletScan(int protocol,
                                     const std::string& addresses) {
  return {kDefaultChannels,
          std::to_string(protocol),
          Join(wattlet::kScanBaudrateOrder),
          addresses,
          Join(wattlet::kScanParamOrder),
          kScanBudgetSeconds,
          kLineTimeoutMs};
}

// The placements. The scan's first round tries the addresses up to 10 (and
// CompoWay/F node 0 after them) at every line setting in the tables' order:
// a device on channel 1 at the last line setting, at the round's last
// address, is the last such device that a find meets. The direct scan of
// the same round's addresses on the default channels then sends the same
// probes as setlet's find, which stops the other channels at the same
// point.
std::vector<Case> Cases(const SetletBenchOptions& options) {
  const std::string timeout = kLineTimeoutMs;
  if (options.quick) {
    // Two probes a channel: one unanswered, then the device.
    return {
        {"Skylet find, channel 1, baud 2, param 0, addresses 1-2",
         true,
         "1:weather:2:2:0",
         {"find", "--channel", "1", "--baud", "2", "--param", "0", "--address",
          "1-2", "--line-timeout", timeout},
         "1:2:2:0",
         {"1", "2", "1-2", "0", kScanBudgetSeconds, timeout}},
        {"Wattlet find, channel 1, Modbus, baud code 3, param 3, addresses "
         "1-2",
         false,
         "1:km50:modbus:2:3:3",
         {"find", "--channel", "1", "--protocol", "modbus", "--baud", "3",
          "--param", "3", "--address", "1-2", "--line-timeout", timeout},
         "1:2:3:3",
         {"1", "1", "3", "1-2", "3", kScanBudgetSeconds, timeout}},
    };
  }
  const std::vector<std::string> skyletFind = {"find", "--line-timeout",
                                               timeout};
  const auto wattletFind = [&](const char* protocol) {
    return std::vector<std::string>{"find", "--protocol", protocol,
                                    "--line-timeout", timeout};
  };
  return {
      {"Skylet find, first line setting (baud 2, param 0), address 10",
       true,
       "1:weather:10:2:0",
       skyletFind,
       "1:10:2:0",
       {},
       kSkyletFindGoalSeconds},
      {"Skylet find, last line setting (baud 0, param 1), address 10", true,
       "1:weather:10:0:1", skyletFind, "1:10:0:1", SkyletScan("1-10"),
       kSkyletFindGoalSeconds, true},
      // The new settings differ in all three, as an installer's would.
      {"Skylet setup from there to address 1, baud 2, param 0",
       true,
       "1:weather:10:0:1",
       {"setup", "--line-timeout", timeout, "set", "--address", "1", "--baud",
        "2", "--param", "0"},
       "1:10:0:1",
       {},
       kSetupGoalSeconds},
      {"Wattlet find --protocol compoway, first line setting (baud code 3, "
       "param 3), node 10",
       false,
       "1:km50:compoway:10:3:3",
       wattletFind("compoway"),
       "1:10:3:3",
       {},
       kWattletFindGoalSeconds},
      {"Wattlet find --protocol compoway, last line setting (baud code 0, "
       "param 11), node 0",
       false, "1:km50:compoway:0:0:11", wattletFind("compoway"), "1:0:0:11",
       WattletScan(0, "1-10,0"), kWattletFindGoalSeconds, true},
      {"Wattlet find --protocol modbus, first line setting (baud code 3, "
       "param 3), address 10",
       false,
       "1:km50:modbus:10:3:3",
       wattletFind("modbus"),
       "1:10:3:3",
       {},
       kWattletFindGoalSeconds},
      {"Wattlet find --protocol modbus, last line setting (baud code 0, "
       "param 11), address 10",
       false, "1:km50:modbus:10:0:11", wattletFind("modbus"), "1:10:0:11",
       WattletScan(1, "1-10"), kWattletFindGoalSeconds, true},
  };
}

// The stand-in with one device, silent for a line's time-out otherwise,
// and the service on it, taking requests.
class Bench {
 public:
  Bench(const SetletExecutables& executables, const Case& c)
      : skylet_(c.skylet),
        standIn_("setlet-stand-in", {c.device},
                 {"--silence-ms", kLineSilenceMs}),
        service_(c.skylet ? executables.skylet : executables.wattlet,
                 c.skylet ? "Skylet" : "Wattlet", "/tmp") {}

  bool Start() {
    if (!standIn_.Start()) return Fail("the stand-in did not start");
    if (!service_.Start()) return Fail("the service did not start");
    // A scan of a channel that does not exist is refused at once, with
    // nothing sent, once the server takes requests.
    const std::string refused = testing::PostRequest(testing::CommandRequest(
        ScanCommand(skylet_), testing::RequestItems({"9"})));
    const bool ready = testing::WaitUntil(
        [&] {
          return HttpExchange(refused, std::chrono::seconds(1)).status == 200;
        },
        kStartLimit);
    return ready || Fail("the service did not take requests");
  }

  // SIGTERM to the service, then the stand-in; true when both exited in
  // order.
  bool Stop() {
    service_.Signal(SIGTERM);
    if (service_.WaitForExit(kStopLimit) != 0) {
      return Fail("the service did not stop in order");
    }
    return standIn_.Stop() || Fail("the stand-in did not stop");
  }

 private:
  const bool skylet_;
  StandInProcess standIn_;
  ServiceProcess service_;
};

double SecondsSince(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The direct scan: one request with the case's items.
bool TimeScan(const SetletExecutables& executables, const Case& c,
              SetletRow* row) {
  Bench bench(executables, c);
  if (!bench.Start()) return false;
  const std::string request = testing::PostRequest(testing::CommandRequest(
      ScanCommand(c.skylet), testing::RequestItems(c.scanItems)));
  const Clock::time_point begin = Clock::now();
  const testing::HttpReply reply = HttpExchange(request, kRunLimit);
  row->scanSeconds = SecondsSince(begin);
  row->scanProbes = static_cast<int>(ScanAttribute(reply.body, "probes"));
  if (reply.status != 200 ||
      reply.body.find("<status>SUCCESS</status>") == std::string::npos) {
    return Fail(c.what + ": unexpected scan reply: " + reply.body);
  }
  return bench.Stop();
}

std::string DeviceText(const Poco::JSON::Object::Ptr& device) {
  if (device.isNull()) return "";
  return std::to_string(device->getValue<int>("channel")) + ":" +
         std::to_string(device->getValue<int>("address")) + ":" +
         std::to_string(device->getValue<int>("baud")) + ":" +
         std::to_string(device->getValue<int>("param"));
}

// setlet with --json, from exec to exit; its report gives the probes and
// requests and must name the device placed.
bool TimeSetlet(const SetletExecutables& executables, const Case& c,
                SetletRow* row) {
  Bench bench(executables, c);
  if (!bench.Start()) return false;
  std::vector<std::string> arguments = {"--json"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  ServiceProcess setlet(executables.setlet, "setlet", "/tmp", arguments);
  const Clock::time_point begin = Clock::now();
  if (!setlet.Start()) return Fail("setlet did not start");
  const std::optional<int> status = setlet.WaitForExit(kRunLimit);
  row->setletSeconds = SecondsSince(begin);
  if (status != 0) {
    return Fail(c.what + ": exit status " +
                std::to_string(status.value_or(-1)) + "\n" + setlet.Stdout() +
                setlet.Stderr());
  }
  try {
    Poco::JSON::Parser parser;
    const Poco::JSON::Object::Ptr report =
        parser.parse(setlet.Stdout()).extract<Poco::JSON::Object::Ptr>();
    row->probes = report->optValue<int>("probes", 0);
    const Poco::JSON::Array::Ptr scans = report->getArray("scans");
    row->requests = scans.isNull() ? 0 : static_cast<int>(scans->size());
    if (DeviceText(report->getObject("found")) != c.found) {
      return Fail(c.what + ": found another device\n" + setlet.Stdout());
    }
  } catch (const Poco::Exception& e) {
    return Fail(c.what + ": " + e.displayText() + "\n" + setlet.Stdout());
  }
  return bench.Stop();
}

std::string Met(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

bool MeasureSetlet(const SetletExecutables& executables,
                   const SetletBenchOptions& options, SetletFigures* figures) {
  setenv("XDG_CACHE_HOME", kCacheHome, 1);
  for (const Case& c : Cases(options)) {
    std::fprintf(stderr, "setlet: %s\n", c.what.c_str());
    testing::ServiceSandbox sandbox;
    SetletRow row;
    row.what = c.what;
    row.goalSeconds = c.goalSeconds;
    row.addedGoal = c.addedGoal;
    if (!c.scanItems.empty() && !TimeScan(executables, c, &row)) return false;
    if (!TimeSetlet(executables, c, &row)) return false;
    figures->rows.push_back(row);
  }
  return true;
}

void ReportSetlet(const SetletBenchOptions& options,
                  const SetletFigures& figures) {
  std::printf(
      "\nsetlet, once%s: the stand-in silent for %s ms where no device "
      "answers, setlet's --line-timeout and the scan's line time-out %s "
      "ms, the device on channel 1; setlet's wall time from exec to exit "
      "against one request of the service's own scan of the same channels, "
      "line settings and addresses\n\n",
      options.quick ? " (--quick)" : "", kLineSilenceMs, kLineTimeoutMs);
  std::printf(
      "| setlet run | probes | scan requests | setlet (s) | the scan alone "
      "(s) | setlet adds (s) | setlet adds (%%) | goals |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const SetletRow& row : figures.rows) {
    std::string goals;
    if (row.goalSeconds > 0) {
      char text[64];
      std::snprintf(text, sizeof text, "≤ %.0f s: ", row.goalSeconds);
      goals = text + Met(row.setletSeconds <= row.goalSeconds);
    }
    std::printf("| %s | %d | %d | %.2f |", row.what.c_str(), row.probes,
                row.requests, row.setletSeconds);
    if (row.scanSeconds >= 0) {
      const double added = row.setletSeconds - row.scanSeconds;
      const double percent = 100 * added / row.scanSeconds;
      std::printf(" %.2f (%d probes) | %.3f | %.2f |", row.scanSeconds,
                  row.scanProbes, added, percent);
      if (row.addedGoal) {
        char text[64];
        std::snprintf(text, sizeof text,
                      "; adds ≤ %.0f %%: ", kAddedGoalPercent);
        goals += text + Met(percent <= kAddedGoalPercent);
      }
    } else {
      std::printf(" | | |");
    }
    std::printf(" %s |\n", goals.c_str());
  }
}

}  // namespace bench
}  // namespace tool
