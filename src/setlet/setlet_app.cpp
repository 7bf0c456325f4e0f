/*
 * Runs one setlet command, from its arguments to an exit status. Run parses the command line and
 * calls Dispatch. Dispatch may start Buslet and the service for a tty, detects or takes the
 * service, validates the lists and the settings, and then routes to check, find, setup (find then
 * set) or set. Every device probe goes through Check, every service call through Command, and
 * every error through Fail, which prints it to stderr and records it in report_. report_ and
 * checks_ build the JSON report that Run prints at the end when JSON output is requested; in that
 * mode Say prints nothing, so stdout stays a single document.
 */
#include "setlet/setlet_app.h"

#include <Poco/NumberFormatter.h>
#include <Poco/String.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "setlet/progress_line.h"
#include "setlet/state_file.h"

namespace tool::setlet {
namespace {

using Clock = std::chrono::steady_clock;

// A check or update reply must arrive within these waits, or Command reports the service as lost.
constexpr auto kCheckTimeout = std::chrono::seconds(30);
constexpr auto kUpdateTimeout = std::chrono::seconds(60);
// The restart pauses 30 s, then probes up to five times.
constexpr auto kRestartTimeout = std::chrono::seconds(90);
// The channels accepted both in device settings and in the channel list.
constexpr int kMinChannel = 1;
constexpr int kMaxChannel = 3;
// The scan's first round takes the addresses up to this one.
constexpr int kFirstRoundLast = 10;

// Gives one decimal and a unit: 2.34 becomes "2.3 s".
std::string Seconds(double seconds) {
  return Poco::NumberFormatter::format(seconds, 1) + " s";
}

// Redrawn on stderr after each progress report, as "<line>: 12/300 probes, 4.0 s, at most 60.0 s
// left".
std::string ProgressText(const FindProgress& progress) {
  return progress.line + ": " + std::to_string(progress.probesDone) + "/" +
         std::to_string(progress.probesPlanned) + " probes, " +
         Seconds(progress.elapsedSeconds) + ", at most " +
         Seconds(progress.worstLeftSeconds) + " left";
}

// An empty list passes, so lists that were not given fall through to the service's defaults.
bool AllWithin(const std::vector<int>& values, int min, int max) {
  for (int value : values) {
    if (value < min || value > max) return false;
  }
  return true;
}

}  // namespace

SetletApp::SetletApp(ServiceClient& client,
                     const std::atomic<bool>& interrupted)
    : client_(client), interrupted_(interrupted) {}

// report_ and checks_ are created fresh here, so each Run starts with an empty report. Help output
// returns before the JSON report is written. Every other path reaches the report, failures
// included, and it carries the error that Fail recorded last.
int SetletApp::Run(const std::vector<std::string>& arguments) {
  report_ = new Poco::JSON::Object;
  checks_ = new Poco::JSON::Array;
  const auto start = Clock::now();
  std::string error;
  int status = kUsage;
  if (!ParseCommandLine(arguments, &options_, &error)) {
    status = Fail(kUsage, error + " (setlet --help tells the usage)");
  } else if (options_.help) {
    std::cout << HelpText();
    return kDone;
  } else {
    status = Dispatch();
  }
  if (options_.json) {
    report_->set("command", options_.command);
    report_->set("exit", status);
    report_->set("interrupted", interrupted_.load());
    report_->set("checks", checks_);
    report_->set("seconds",
                 std::chrono::duration<double>(Clock::now() - start).count());
    report_->stringify(std::cout, 2);
    std::cout << std::endl;
  }
  return status;
}

// The line services start before detection, so Detect can find the service they bring up. The list
// checks need the service's setting counts, so they come after detection: a count of 8 allows 0 to
// 7.
int SetletApp::Dispatch() {
  // Buslet and the service run until Dispatch returns, by whichever path.
  std::optional<LineServices> line;
  if (options_.tty) {
    const int status = StartLineServices(&line);
    if (status != kDone) return status;
  }
  if (options_.service) {
    service_ = *options_.service;
  } else if (!client_.Detect(&service_)) {
    return Fail(kNoService, "neither Skylet nor Wattlet answers on port 8084");
  }
  report_->set("service", ServiceName(service_));
  const FindOptions& find = options_.find;
  if (service_ == Service::kSkylet && !find.protocols.empty()) {
    return Fail(kUsage, "--protocol is for Wattlet only");
  }
  if (!AllWithin(find.channels, kMinChannel, kMaxChannel) ||
      !AllWithin(find.bauds, 0, BaudSettingCount(service_) - 1) ||
      !AllWithin(find.params, 0, ParamSettingCount(service_) - 1)) {
    return Fail(kUsage, "a channel, baud or param list is out of range");
  }
  std::string error;
  if (options_.device && !ValidSettings(*options_.device, &error)) {
    return Fail(kUsage, error);
  }
  // check uses the given device without searching. setup runs the find and sets the found device
  // only when the find succeeds. set takes the given device, or else the one the state file holds
  // from an earlier find or check.
  if (options_.command == "check") return RunCheck();
  std::optional<DeviceSettings> device = options_.device;
  if (options_.command == "find" || options_.command == "setup") {
    const int status = RunFind(&device);
    if (options_.command == "find" || status != kDone) return status;
  } else if (!device) {
    device = StateFile::Load(service_);
    if (!device) {
      return Fail(kUsage,
                  "no device known from a find or check: give --at "
                  "CHANNEL:ADDRESS:BAUD:PARAM[:PROTOCOL]");
    }
  }
  return RunSet(*device);
}

// Also returns kDone when something already answers on the port. The existing service is then used
// and line stays empty, so nothing is stopped at the end.
int SetletApp::StartLineServices(std::optional<LineServices>* line) {
  const int port = LineServices::kDefaultPort;
  if (LineServices::PortAnswers(port)) {
    std::cerr << "setlet: a service answers on port " << port << " already: "
              << "--tty " << *options_.tty << " is not used" << std::endl;
    return kDone;
  }
  // Buslet makes its socket's directory under /mnt and opens the serial
  // port, the services write under /media: nothing short of root is sure to
  // get that far, and a failure half-way would say less.
  if (geteuid() != 0) {
    return Fail(kNoService, "starting Buslet and the service needs root");
  }
  const std::vector<std::string> directories =
      LineServices::SearchDirectories();
  std::vector<std::string> paths;
  // Buslet is looked up first and the service's executable second; the emplace below depends on
  // that order in paths.
  for (const char* name :
       {"Buslet",
        *options_.service == Service::kSkylet ? "Skylet" : "Wattlet"}) {
    paths.push_back(LineServices::FindExecutable(name, directories));
    if (paths.back().empty()) {
      return Fail(kNoService,
                  std::string("cannot find ") + name + " in " +
                      Poco::cat(std::string(" or "), directories.begin(),
                                directories.end()));
    }
  }
  // Buslet makes its socket at once; a service opens its port within a
  // second or two.
  constexpr auto kStartTimeout = std::chrono::seconds(10);
  // From here on, destroying *line when Dispatch returns stops both processes. On a failed Start,
  // reset stops whatever was left before the error is reported.
  line->emplace(paths[0], paths[1]);
  std::string error;
  if (!(*line)->Start(*options_.tty, interrupted_, kStartTimeout, &error)) {
    line->reset();
    // interrupted_ is read after Start, so a stop requested by the user is reported as kStopped
    // rather than as a missing service.
    return Fail(interrupted_ ? kStopped : kNoService, error);
  }
  return kDone;
}

// Only an answer saves the device to the state file, where a later set can find it without
// explicit settings. Check has already reported a refusal and Command a lost service, so those
// cases return their status only.
int SetletApp::RunCheck() {
  const DeviceSettings& device = *options_.device;
  switch (Check(device)) {
    case CheckOutcome::kAnswered:
      report_->set("found", DeviceJson(device));
      StateFile::Save(service_, device);
      Say("answered: " + Describe(device));
      return kDone;
    case CheckOutcome::kSilent:
      return Fail(kNotFound, "no answer at " + Describe(device));
    case CheckOutcome::kRefused:
      return kRefused;
    case CheckOutcome::kNoService:
      break;
  }
  return kNoService;
}

int SetletApp::RunFind(std::optional<DeviceSettings>* found) {
  const int status = Search(options_.find, found);
  // Search sets *found exactly when it returns kDone.
  if (status == kDone) report_->set("found", DeviceJson(**found));
  return status;
}

int SetletApp::Search(const FindOptions& options,
                      std::optional<DeviceSettings>* found) {
  FindResult result;
  {
    // The scope ends the ProgressLine before any Say or Fail. Its destructor clears the redrawn
    // line, so later output starts at the beginning of a line.
    ProgressLine progress(STDERR_FILENO);
    DeviceFinder finder(client_, service_, options, interrupted_);
    result = finder.Run(
        [&](const FindProgress& now) { progress.Show(ProgressText(now)); });
  }
  // The report is written before any early return, so an interrupted or failed find also records
  // its scans.
  ReportFind(result);
  if (result.serviceLost) {
    return Fail(kNoService, "the service stopped answering");
  }
  if (!result.refusal.empty()) return Fail(kRefused, result.refusal);
  std::optional<DeviceSettings> chosen;
  int probes = 0;
  // Every channel's find is printed, but the first channel in result order with a find is the one
  // chosen. Probes are added up from the scan records.
  for (const ChannelResult& channel : result.channels) {
    for (const ScanRecord& scan : channel.scans) probes += scan.probes;
    if (!channel.found) continue;
    Say("found: " + Describe(*channel.found));
    if (!chosen) chosen = channel.found;
  }
  const std::string tried = std::to_string(probes) + " of " +
                            std::to_string(result.plannedProbes) +
                            " probes in " + Seconds(result.seconds);
  // An interrupted find ends without a check. For each channel it names the line setting and the
  // address block of the last request.
  if (result.interrupted) {
    for (const ChannelResult& channel : result.channels) {
      if (channel.scans.empty()) continue;
      const ScanRecord& last = channel.scans.back();
      Say("channel " + std::to_string(channel.channel) + ": " +
          std::to_string(channel.scans.size()) + " requests, last " +
          Describe(last.request.line) + " at addresses " +
          ListText(last.request.addresses));
    }
    return Fail(kStopped, "stopped after " + tried);
  }
  if (!chosen) return Fail(kNotFound, "no device found: " + tried);
  Say("searched: " + tried);
  // Other channels' requests may have found more and taken the connected
  // settings: the check gives them to the chosen device.
  switch (Check(*chosen)) {
    case CheckOutcome::kAnswered:
      break;
    case CheckOutcome::kSilent:
      return Fail(kNotFound,
                  "no answer from the device found at " + Describe(*chosen));
    case CheckOutcome::kRefused:
      return kRefused;
    case CheckOutcome::kNoService:
      return kNoService;
  }
  // The device is saved only after this check has answered.
  StateFile::Save(service_, *chosen);
  Say("connected: " + Describe(*chosen));
  *found = chosen;
  return kDone;
}

// Builds the target from the current settings plus any requested new address, baud and param, then
// checks that the current settings answer before anything is written. verified starts as false in
// the report and becomes true only when the device answers at its new settings.
int SetletApp::RunSet(const DeviceSettings& device) {
  DeviceSettings updated = device;
  if (options_.newAddress) updated.address = *options_.newAddress;
  if (options_.newBaud) updated.baud = *options_.newBaud;
  if (options_.newParam) updated.param = *options_.newParam;
  std::string error;
  if (!ValidSettings(updated, &error)) return Fail(kUsage, error);
  report_->set("verified", false);

  switch (Check(device)) {
    case CheckOutcome::kAnswered:
      break;
    case CheckOutcome::kSilent:
      return Fail(kNotFound, "no answer at " + Describe(device));
    case CheckOutcome::kRefused:
      return kRefused;
    case CheckOutcome::kNoService:
      return kNoService;
  }
  report_->set("found", DeviceJson(device));
  Say("checked: " + Describe(device));
  // The last point at which a stop leaves the device unchanged.
  if (interrupted_) {
    return Fail(kStopped, "stopped before the update: the device is at " +
                              Describe(device));
  }

  CommandReply reply;
  const bool skylet = service_ == Service::kSkylet;
  // The update's items are ordered baud, address, param, unlike the check's. A nonzero code means
  // the request was refused. Success false means the device gave no confirmation, so it may hold
  // either the old or the new settings.
  if (!Command(
          skylet ? "UpdateSettingsForWeatherSensor" : "UpdateSettingsForKM50",
          {{"1", std::to_string(updated.baud)},
           {"2", std::to_string(updated.address)},
           {"3", std::to_string(updated.param)}},
          kUpdateTimeout, &reply)) {
    return kNoService;
  }
  if (reply.code != 0) return Fail(kRefused, reply.message);
  report_->set("written", DeviceJson(updated));
  if (!reply.success) {
    Say("the update got no answer from the device");
    if (interrupted_) {
      return Fail(kStopped, "stopped: the device is at " + Describe(updated) +
                                " or still at " + Describe(device));
    }
    return Locate(device, updated);
  }
  Say("written: " + Describe(updated));
  if (interrupted_) {
    return Fail(kStopped,
                skylet ? "stopped before the restart: the sensor keeps " +
                             Describe(device) + " until it restarts, then " +
                             Describe(updated)
                       : "stopped: the device is now at " + Describe(updated));
  }
  // Skylet's sensor takes the written values when it restarts, so the restart comes before the
  // final check. Wattlet goes straight to checking the new settings.
  if (skylet) {
    Say("restarting the sensor (the service waits 30 s)");
    if (!Command("RestartForWeatherSensor", {}, kRestartTimeout, &reply)) {
      return kNoService;
    }
    if (reply.code != 0) return Fail(kRefused, reply.message);
    if (!reply.success) {
      Say("the sensor did not answer after its restart");
      return Locate(device, updated);
    }
  }
  // Any outcome other than an answer, a lost service included, goes to Locate, whose own checks
  // then report it.
  if (Check(updated) != CheckOutcome::kAnswered) {
    return Locate(device, updated);
  }
  report_->set("verified", true);
  report_->set("location", DeviceJson(updated));
  StateFile::Save(service_, updated);
  Say("verified: " + Describe(updated));
  return kDone;
}

// Tries the new settings, then the old. It returns at the first answer, at a refusal or when the
// service is lost. Only when both stay silent does it fall back to a search.
int SetletApp::Locate(const DeviceSettings& old,
                      const DeviceSettings& updated) {
  Say("looking for the device at its new settings, then at its old ones");
  for (const DeviceSettings& place : {updated, old}) {
    const CheckOutcome outcome = Check(place);
    if (outcome == CheckOutcome::kNoService) return kNoService;
    if (outcome == CheckOutcome::kRefused) return kRefused;
    if (outcome == CheckOutcome::kAnswered) return Located(old, updated, place);
  }
  // A cut-off update may have left any mix of the old and new values, and
  // a sensor still rebooting misses single checks: search the channel's
  // first round, with both addresses, at every line setting.
  FindOptions round;
  round.channels = {updated.channel};
  if (service_ == Service::kWattlet) round.protocols = {updated.protocol};
  // Addresses up to 10 are always searched, and old or new addresses above 10 are added once each.
  // Old 5 and new 17 give "0-10,17".
  for (int address = 0; address <= kFirstRoundLast; ++address) {
    round.addresses.push_back(address);
  }
  for (int address : {old.address, updated.address}) {
    if (address > kFirstRoundLast &&
        std::find(round.addresses.begin(), round.addresses.end(), address) ==
            round.addresses.end()) {
      round.addresses.push_back(address);
    }
  }
  // Bauds and params stay empty, so every line setting of the service is searched, with the user's
  // line timeout.
  round.lineTimeoutMs = options_.find.lineTimeoutMs;
  Say("looking for the device on channel " + std::to_string(updated.channel) +
      " at addresses " + ListText(round.addresses) + " of every line setting");
  std::optional<DeviceSettings> found;
  const int status = Search(round, &found);
  // When the search finds nothing, the status becomes kNotAtNewSettings and both settings are
  // named in the message.
  if (status == kNotFound) {
    return Fail(kNotAtNewSettings, "the device answers neither at " +
                                       Describe(updated) + " nor at " +
                                       Describe(old) +
                                       ", nor on the line settings "
                                       "searched");
  }
  if (status != kDone) return status;
  return Located(old, updated, *found);
}

// Records and saves wherever the device answered, so a later set starts from there. Only place ==
// updated counts as verified; the old settings, or any others the search found, end in
// kNotAtNewSettings.
int SetletApp::Located(const DeviceSettings& old, const DeviceSettings& updated,
                       const DeviceSettings& place) {
  report_->set("location", DeviceJson(place));
  StateFile::Save(service_, place);
  if (place == updated) {
    report_->set("verified", true);
    Say("verified: " + Describe(updated));
    return kDone;
  }
  if (place == old && service_ == Service::kSkylet) {
    // Values the sensor took before the cut wait for its next restart.
    Say("the sensor may hold part of the new settings until it restarts: "
        "run set again");
  }
  return Fail(kNotAtNewSettings,
              (place == old ? "the device is still at " : "the device is at ") +
                  Describe(place));
}

// Item numbering differs by service. Skylet takes channel, baud, address and param as 1 to 4;
// Wattlet puts the protocol at 2 and moves the rest up by one. Every check the service answers is
// added to checks_ with its duration, silent and refused ones included.
SetletApp::CheckOutcome SetletApp::Check(const DeviceSettings& device) {
  ServiceClient::Items items;
  if (service_ == Service::kSkylet) {
    items = {{"1", std::to_string(device.channel)},
             {"2", std::to_string(device.baud)},
             {"3", std::to_string(device.address)},
             {"4", std::to_string(device.param)}};
  } else {
    items = {{"1", std::to_string(device.channel)},
             {"2", std::to_string(device.protocol)},
             {"3", std::to_string(device.baud)},
             {"4", std::to_string(device.address)},
             {"5", std::to_string(device.param)}};
  }
  const auto start = Clock::now();
  CommandReply reply;
  const char* command = service_ == Service::kSkylet
                            ? "CheckConnectionForWeatherSensor"
                            : "CheckConnectionForKM50";
  if (!Command(command, items, kCheckTimeout, &reply)) {
    return CheckOutcome::kNoService;
  }
  Poco::JSON::Object::Ptr check = new Poco::JSON::Object;
  check->set("device", DeviceJson(device));
  check->set("answered", reply.success);
  check->set("seconds",
             std::chrono::duration<double>(Clock::now() - start).count());
  checks_->add(check);
  // A nonzero code is a refusal. Fail prints and records it here, so callers only return kRefused.
  if (reply.code != 0) {
    Fail(kRefused, reply.message);
    return CheckOutcome::kRefused;
  }
  return reply.success ? CheckOutcome::kAnswered : CheckOutcome::kSilent;
}

// Reports the lost service itself, so callers can return kNoService without a message of their
// own.
bool SetletApp::Command(const std::string& command,
                        const ServiceClient::Items& items,
                        std::chrono::milliseconds timeout,
                        CommandReply* reply) {
  if (client_.Post(command, items, timeout, reply)) return true;
  Fail(kNoService, "no answer from the service on port 8084 to " + command);
  return false;
}

// Tests the channel, then the baud, then the param, and stops at the first value out of range with
// *error naming it.
bool SetletApp::ValidSettings(const DeviceSettings& device,
                              std::string* error) const {
  if (device.channel < kMinChannel || device.channel > kMaxChannel) {
    *error = "channel " + std::to_string(device.channel) + " is not 1 to 3";
  } else if (device.baud >= BaudSettingCount(service_)) {
    *error = "baud " + std::to_string(device.baud) + " is not 0 to " +
             std::to_string(BaudSettingCount(service_) - 1);
  } else if (device.param >= ParamSettingCount(service_)) {
    *error = "param " + std::to_string(device.param) + " is not 0 to " +
             std::to_string(ParamSettingCount(service_) - 1);
  } else {
    return true;
  }
  return false;
}

// The protocol name is added only for Wattlet. baudRate and frame give the values that the baud
// and param indexes select for the service.
Poco::JSON::Object::Ptr SetletApp::DeviceJson(
    const DeviceSettings& device) const {
  Poco::JSON::Object::Ptr json = new Poco::JSON::Object;
  json->set("channel", device.channel);
  json->set("address", device.address);
  json->set("baud", device.baud);
  json->set("param", device.param);
  if (service_ == Service::kWattlet) {
    json->set("protocol", ProtocolName(device.protocol));
  }
  json->set("baudRate", BaudRate(service_, device.baud));
  json->set("frame", FrameText(LineParams(service_, device.param)));
  json->set("text", Describe(device));
  return json;
}

std::string SetletApp::Describe(const DeviceSettings& device) const {
  return setlet::Describe(service_, device);
}

// Prints nothing in JSON mode, so stdout holds only the JSON report.
void SetletApp::Say(const std::string& text) {
  if (!options_.json) std::cout << text << std::endl;
}

// Always prints to stderr. A later Fail replaces the recorded error, so the report keeps the last
// one.
int SetletApp::Fail(int status, const std::string& message) {
  std::cerr << "setlet: " << message << std::endl;
  report_->set("error", message);
  return status;
}

// Called once per Search, so setup's find and a later Locate search add to the same scans array
// and running totals. A find with 120 planned probes followed by a search with 40 gives
// plannedProbes 160.
void SetletApp::ReportFind(const FindResult& result) {
  // A set that searched after a cut-off adds its scans to the find's.
  if (!report_->has("scans")) {
    report_->set("scans", Poco::JSON::Array::Ptr(new Poco::JSON::Array));
    report_->set("probes", 0);
    report_->set("plannedProbes", 0);
  }
  Poco::JSON::Array::Ptr scans = report_->getArray("scans");
  int probes = report_->getValue<int>("probes");
  for (const ChannelResult& channel : result.channels) {
    for (const ScanRecord& record : channel.scans) {
      Poco::JSON::Object::Ptr scan = new Poco::JSON::Object;
      const DeviceSettings& line = record.request.line;
      scan->set("channel", line.channel);
      if (service_ == Service::kWattlet) {
        scan->set("protocol", ProtocolName(line.protocol));
      }
      scan->set("baud", line.baud);
      scan->set("param", line.param);
      scan->set("addresses", ListText(record.request.addresses));
      scan->set("lineTimeoutMs", record.request.lineTimeoutMs);
      scan->set("probes", record.probes);
      scan->set("seconds", record.seconds);
      scan->set("found", record.found);
      scans->add(scan);
      probes += record.probes;
    }
  }
  report_->set("probes", probes);
  report_->set("plannedProbes",
               report_->getValue<int>("plannedProbes") + result.plannedProbes);
}

}  // namespace tool::setlet
