#include "process/buslet_bench.h"

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "buslet/serial_line_settings.h"
#include "process/library_floor_process.h"
#include "process/memory_breakdown.h"
#include "process/pty_responder.h"
#include "process/quantile.h"
#include "process/resident_memory.h"
#include "process/service_process.h"
#include "process/service_sandbox.h"
#include "process/tcp_responder.h"
#include "rs485/rs485_access_record.h"
#include "rs485/rs485_record_layout.h"
#include "rs485/rs485_reply_record.h"
#include "rs485_stand_in/modbus_crc.h"

namespace tool {
namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ServiceProcess;

constexpr char kDirectory[] = "/tmp/buslet-bench";
constexpr char kSettingsPath[] = "/tmp/buslet-bench/BusletSetting.xml";
// In a directory that Buslet makes itself.
constexpr char kSocketPath[] = "/tmp/buslet-bench/com/buslet.sock";
// The silence that ends a reply, fixed so that it can be taken out of the
// round trip.
constexpr int kGapMs = 10;
// 115200 baud, 8 data bits, one stop bit, no parity: the line's own time is
// then the smallest part of an exchange.
constexpr std::uint8_t kBaudCode = 7;
constexpr std::uint8_t kFormat = 0x03;
constexpr std::uint16_t kTimeoutMs = 100;
// Records before the timed ones: the first opens the port and applies the
// line settings.
constexpr int kWarmUpRecords = 5;
// Records of a memory-only run, and the pause that lets Buslet settle after
// start and after records before it counts as idle.
constexpr int kMemoryOnlyRecords = 10;
constexpr auto kSettle = std::chrono::milliseconds(500);
// Up to this long for the socket to appear (the armhf build runs emulated)
// and for Buslet to exit after SIGTERM.
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::milliseconds(5000);

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "Buslet: %s\n", what.c_str());
  return false;
}

// A Modbus RTU request: read one holding register of slave 1.
std::vector<std::uint8_t> RequestFrame() {
  std::vector<std::uint8_t> frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
  stand_in::AppendModbusCrc(&frame);
  return frame;
}

// Its reply: one register holding 42.
std::vector<std::uint8_t> ReplyFrame() {
  std::vector<std::uint8_t> frame = {0x01, 0x03, 0x02, 0x00, 0x2a};
  stand_in::AppendModbusCrc(&frame);
  return frame;
}

// Return Query Data: a request whose reply, the request echoed, ends at its
// known length rather than at the gap.
std::vector<std::uint8_t> EchoedFrame() {
  std::vector<std::uint8_t> frame = {0x01, 0x08, 0x00, 0x00, 0x12, 0x34};
  stand_in::AppendModbusCrc(&frame);
  return frame;
}

Rs485AccessRecord CommandRecord(
    int channelNo = 1, std::uint8_t baudCode = kBaudCode,
    std::vector<std::uint8_t> frame = RequestFrame()) {
  Rs485AccessRecord record;
  record.kind = Rs485AccessRecord::Kind::kCommand;
  record.portIndex = 0;
  record.channelNo = static_cast<std::uint8_t>(channelNo);
  record.baudCode = baudCode;
  record.params.format = kFormat;
  record.params.timeoutMs = kTimeoutMs;
  record.frame = std::move(frame);
  record.frameLength = static_cast<std::uint16_t>(record.frame.size());
  return record;
}

// Channel 2 is a transparent converter on the loopback at 115200 8N1.
// Channel 3 is a pty with the default gap, whose device echoes: the
// register read's reply ends at the gap, the echoed request's at its
// length.
constexpr int kConverterChannel = 2;
constexpr char kConverterLine[] = "115200 8N1";
constexpr int kEchoChannel = 3;
// 9600 and 115200 baud.
constexpr std::uint8_t kFramingBaudCodes[] = {3, 7};

bool WriteSettings(const std::string& devicePath, int converterPort,
                   const std::string& echoPath) {
  if (mkdir(kDirectory, 0755) != 0 && errno != EEXIST) return false;
  std::ofstream file(kSettingsPath);
  file << "<?xml version=\"1.0\"?>\n<BusletSetting>"
       << "<ComSocketPath>" << kSocketPath << "</ComSocketPath>"
       << "<Channel1Device>" << devicePath << "</Channel1Device>"
       << "<Channel1GapMs>" << kGapMs << "</Channel1GapMs>"
       << "<Channel2Device>tcp://127.0.0.1:" << converterPort
       << "</Channel2Device>"
       << "<Channel2Line>" << kConverterLine << "</Channel2Line>"
       << "<Channel3Device>" << echoPath << "</Channel3Device>"
       << "<LogLevel>1</LogLevel>"
       << "</BusletSetting>\n";
  return static_cast<bool>(file.flush());
}

bool SocketExists() {
  struct stat status;
  return stat(kSocketPath, &status) == 0 && S_ISSOCK(status.st_mode);
}

// One connection: sends `record`, reads until Buslet closes. The reply
// record, empty when none came whole.
std::optional<Rs485ReplyRecord> Exchange(
    const std::vector<std::uint8_t>& record) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kSocketPath, sizeof address.sun_path - 1);
  static std::uint8_t reply[record::kReplyRecordSize];
  std::size_t received = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address),
              sizeof address) == 0 &&
      send(fd, record.data(), record.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(record.size())) {
    ssize_t count;
    while (received < sizeof reply &&
           (count = recv(fd, reply + received, sizeof reply - received, 0)) >
               0) {
      received += static_cast<std::size_t>(count);
    }
  }
  close(fd);
  return Rs485ReplyRecord::Decode(reply, received);
}

// The threads of `pid` and the sum of their voluntary context switches:
// each time a thread went to sleep of its own accord.
struct Switches {
  int threads = 0;
  long voluntary = 0;
};

Switches VoluntarySwitches(pid_t pid) {
  Switches switches;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return switches;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    ++switches.threads;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        switches.voluntary += std::atol(line.c_str() + 24);
      }
    }
  }
  closedir(dir);
  return switches;
}

// Voluntary context switches of `pid` over `seconds` of doing nothing.
long IdleSwitches(pid_t pid, int seconds) {
  const long before = VoluntarySwitches(pid).voluntary;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return VoluntarySwitches(pid).voluntary - before;
}

}  // namespace

bool MeasureBuslet(int executable, const BusletBenchOptions& options,
                   BusletFigures* figures) {
  testing::ServiceSandbox sandbox;
  const Rs485AccessRecord command = CommandRecord();
  const std::vector<std::uint8_t> record = command.Encode();
  const std::vector<std::uint8_t> expected = ReplyFrame();
  PtyResponder device(command.frame.size(), expected);
  TcpResponder converter(EchoedFrame().size(), EchoedFrame());
  PtyResponder echoDevice(EchoedFrame().size(), EchoedFrame());
  if (device.SlavePath().empty() || echoDevice.SlavePath().empty()) {
    return Fail("no pseudo-terminal");
  }
  if (converter.Port() == 0) return Fail("no listening socket");
  if (!WriteSettings(device.SlavePath(), converter.Port(),
                     echoDevice.SlavePath())) {
    return Fail("cannot write settings");
  }
  const std::optional<SerialLineSettings> line =
      SerialLineSettings::FromCodes(kBaudCode, kFormat);
  if (!line) return Fail("no line settings for the record's codes");
  figures->requestBytes = static_cast<int>(command.frame.size());
  figures->baudRate = line->baudRate;
  figures->requestLineMs =
      line->CharacterMicroseconds() * command.frame.size() / 1000.0;
  figures->gapMs = kGapMs;

  ServiceProcess buslet(executable, "Buslet", "/tmp",
                        {"--settings", kSettingsPath});
  if (!buslet.Start() || !testing::WaitUntil(SocketExists, kStartLimit)) {
    return Fail("did not start: " + buslet.Stderr());
  }
  const LibraryFloorProcess floor(LIBRARY_FLOOR_PATH);
  std::this_thread::sleep_for(kSettle);
  if (!options.memoryOnly) {
    figures->idleSwitchesAfterStart =
        IdleSwitches(buslet.Pid(), options.idleSeconds);
  }
  figures->startKiB = testing::ResidentKiB(buslet.Pid());

  const int timed = options.memoryOnly ? 0 : options.exchanges;
  const int total =
      options.memoryOnly ? kMemoryOnlyRecords : kWarmUpRecords + timed;
  for (int i = 0; i < total; ++i) {
    const Clock::time_point sent = Clock::now();
    const std::optional<Rs485ReplyRecord> reply = Exchange(record);
    const Clock::time_point answered = Clock::now();
    if (!reply || reply->status != reply_status::kAnswered ||
        reply->frame != expected) {
      return Fail("record " + std::to_string(i + 1) + " not answered with " +
                  "the device's reply");
    }
    ++figures->records;
    if (i < total - timed) continue;
    const std::vector<PtyResponder::Exchange> seen = device.Exchanges();
    if (seen.size() != static_cast<std::size_t>(i + 1)) {
      return Fail("the device saw " + std::to_string(seen.size()) +
                  " requests for " + std::to_string(i + 1) + " records");
    }
    const PtyResponder::Exchange& last = seen.back();
    const double roundTrip = Milliseconds(answered - sent);
    const double deviceMs = Milliseconds(last.replyWritten - last.requestSeen);
    figures->roundTripMs.push_back(roundTrip);
    figures->deviceMs.push_back(deviceMs);
    figures->lessGapAndDeviceMs.push_back(roundTrip - kGapMs - deviceMs);
    // The device works while Buslet waits out the request's time on the
    // line: only the longer of the two is the line's.
    figures->addedMs.push_back(roundTrip - kGapMs -
                               std::max(figures->requestLineMs, deviceMs));
    figures->beforeLineMs.push_back(Milliseconds(last.requestSeen - sent));
  }

  // One device on one channel: what differs is where the reply is taken
  // to end.
  for (std::uint8_t baudCode :
       options.memoryOnly
           ? std::vector<std::uint8_t>{}
           : std::vector<std::uint8_t>(std::begin(kFramingBaudCodes),
                                       std::end(kFramingBaudCodes))) {
    FramingFigures framing;
    framing.baudRate =
        SerialLineSettings::FromCodes(baudCode, kFormat)->baudRate;
    for (const bool byLength : {false, true}) {
      const Rs485AccessRecord framed =
          byLength ? CommandRecord(kEchoChannel, baudCode, EchoedFrame())
                   : CommandRecord(kEchoChannel, baudCode);
      std::vector<double>& times =
          byLength ? framing.lengthEndedMs : framing.gapEndedMs;
      for (int i = 0; i < kWarmUpRecords + options.exchanges; ++i) {
        const Clock::time_point sent = Clock::now();
        const std::optional<Rs485ReplyRecord> reply = Exchange(framed.Encode());
        if (!reply || reply->status != reply_status::kAnswered) {
          return Fail("a framing record was not answered");
        }
        if (i >= kWarmUpRecords)
          times.push_back(Milliseconds(Clock::now() - sent));
      }
    }
    figures->framing.push_back(framing);
  }

  // The echoed request at 115200 baud through the converter and on the
  // pty: what Buslet adds beyond the device, and on the pty beyond the
  // request's line time too, which it waits out there and a converter
  // does itself.
  for (const bool throughConverter : {true, false}) {
    if (options.memoryOnly) break;
    const Rs485AccessRecord echoed =
        CommandRecord(throughConverter ? kConverterChannel : kEchoChannel,
                      kBaudCode, EchoedFrame());
    const double lineMs = throughConverter ? 0
                                           : line->CharacterMicroseconds() *
                                                 echoed.frame.size() / 1000.0;
    std::vector<double>& added =
        throughConverter ? figures->converterAddedMs : figures->ttyEchoAddedMs;
    for (int i = 0; i < kWarmUpRecords + options.exchanges; ++i) {
      const Clock::time_point sent = Clock::now();
      const std::optional<Rs485ReplyRecord> reply = Exchange(echoed.Encode());
      const double roundTrip = Milliseconds(Clock::now() - sent);
      if (!reply || reply->status != reply_status::kAnswered ||
          reply->frame != EchoedFrame()) {
        return Fail(
            std::string("an echoed record was not answered ") +
            (throughConverter ? "through the converter" : "on the pty"));
      }
      const std::vector<PtyResponder::Exchange> seen =
          throughConverter ? converter.Exchanges() : echoDevice.Exchanges();
      if (i < kWarmUpRecords || seen.empty()) continue;
      const double deviceMs =
          Milliseconds(seen.back().replyWritten - seen.back().requestSeen);
      added.push_back(roundTrip - std::max(lineMs, deviceMs));
    }
  }

  std::this_thread::sleep_for(kSettle);
  const Switches idle = VoluntarySwitches(buslet.Pid());
  figures->idleThreads = idle.threads;
  if (!options.memoryOnly) {
    figures->idleSwitchesAfterRecords =
        IdleSwitches(buslet.Pid(), options.idleSeconds);
  }
  figures->recordsKiB = testing::ResidentKiB(buslet.Pid());
  figures->floorKiB = floor.Pid() > 0 ? testing::ResidentKiB(floor.Pid()) : -1;
  const MemoryUse use = ReadMemoryUse(buslet.Pid(), "Buslet");
  figures->kiBByPart = use.residentKiBByPart;
  figures->privateKiB = use.privateKiB;
  if (floor.Pid() > 0) {
    figures->floorKiBByPart =
        ReadMemoryUse(floor.Pid(), "library_floor").residentKiBByPart;
  }

  buslet.Signal(SIGTERM);
  const std::optional<int> status = buslet.WaitForExit(kStopLimit);
  if (status != 0) return Fail("did not stop in order");
  if (SocketExists()) return Fail("left its socket behind");
  return true;
}

void ReportBuslet(const BusletBenchOptions& options,
                  const BusletFigures& figures) {
  std::printf(
      "\nBuslet, channel 1 on a pseudo-terminal whose device answers "
      "at once: %d command records",
      figures.records);
  if (!options.memoryOnly) {
    std::printf(
        " (%d timed): a Modbus request of %d bytes at %d baud, 8N1 "
        "(%.3f ms on the line), gap %.0f ms, LogLevel 1; idle "
        "windows of %d s",
        options.exchanges, figures.requestBytes, figures.baudRate,
        figures.requestLineMs, figures.gapMs, options.idleSeconds);
  }
  std::printf("\n\n| figure | Buslet |\n|---|---|\n");
  const auto row = [](const char* name, const char* format, double value) {
    std::printf("| %s | ", name);
    std::printf(format, value);
    std::printf(" |\n");
  };
  if (!options.memoryOnly) {
    const auto max = [](const std::vector<double>& values) {
      return values.empty() ? 0.0
                            : *std::max_element(values.begin(), values.end());
    };
    row("round trip on the socket, median (ms)", "%.3f",
        Median(figures.roundTripMs));
    row("round trip on the socket, max (ms)", "%.3f", max(figures.roundTripMs));
    row("device's own time, median (ms)", "%.3f", Median(figures.deviceMs));
    row("device's own time, max (ms)", "%.3f", max(figures.deviceMs));
    row("round trip less gap and device, median (ms)", "%.3f",
        Median(figures.lessGapAndDeviceMs));
    row("added beyond gap, request on the line and device, median (ms)", "%.3f",
        Median(figures.addedMs));
    row("added beyond gap, request on the line and device, p99 (ms)", "%.3f",
        Quantile(figures.addedMs, 0.99));
    row("added beyond gap, request on the line and device, max (ms)", "%.3f",
        max(figures.addedMs));
    row("record sent to request at the device, median (ms)", "%.3f",
        Median(figures.beforeLineMs));
    row("voluntary context switches while idle after start", "%.0f",
        static_cast<double>(figures.idleSwitchesAfterStart));
    row("voluntary context switches while idle after the records", "%.0f",
        static_cast<double>(figures.idleSwitchesAfterRecords));
  }
  row("idle threads", "%.0f", figures.idleThreads);
  row("idle resident memory after start (MiB)", "%.2f",
      figures.startKiB / 1024.0);
  row("idle resident memory after the records (MiB)", "%.2f",
      figures.recordsKiB / 1024.0);
  row("of which private, not shared with other processes (MiB)", "%.2f",
      figures.privateKiB / 1024.0);
  row("a program that only loads the same libraries (MiB)", "%.2f",
      figures.floorKiB / 1024.0);
  row("after the records above that program (MiB)", "%.2f",
      (figures.recordsKiB - figures.floorKiB) / 1024.0);

  if (!figures.framing.empty()) {
    std::printf(
        "\nReplies ended at their known length against the default gap, "
        "median round trip of %d records each (ms)\n\n"
        "| baud | gap-ended (register read) | length-ended (echoed request) "
        "| saved |\n|---|---|---|---|\n",
        options.exchanges);
    for (const FramingFigures& framing : figures.framing) {
      const double gap = Median(framing.gapEndedMs);
      const double length = Median(framing.lengthEndedMs);
      std::printf("| %d | %.3f | %.3f | %.3f |\n", framing.baudRate, gap,
                  length, gap - length);
    }
  }
  if (!figures.converterAddedMs.empty()) {
    const double converter = Median(figures.converterAddedMs);
    const double tty = Median(figures.ttyEchoAddedMs);
    std::printf(
        "\nThe echoed request at 115200 baud, %d records each: time added "
        "beyond the device (and on the pty the request's line time), "
        "median (ms)\n\n| through a converter on the loopback | on a pty "
        "| difference |\n|---|---|---|\n| %.3f | %.3f | %.3f |\n",
        options.exchanges, converter, tty, converter - tty);
  }
  if (figures.kiBByPart.size() != MemoryParts().size() ||
      figures.floorKiBByPart.size() != MemoryParts().size()) {
    return;
  }
  std::printf(
      "\nBuslet's idle resident memory by mapping (KiB)\n\n"
      "| part | Buslet | library floor |\n|---|---|---|\n");
  for (std::size_t part = 0; part < MemoryParts().size(); ++part) {
    std::printf("| %s | %ld | %ld |\n", MemoryParts()[part].c_str(),
                figures.kiBByPart[part], figures.floorKiBByPart[part]);
  }
}

}  // namespace bench
}  // namespace tool
