// Buslet: the RS-485 communication service for serial ports. It takes the
// gateway's service's place on any Linux machine, so that the services reach
// real devices through USB or on-board RS-485 adapters.
//
//   Buslet [--settings FILE]
//
// Exit status: 0 after SIGTERM or SIGUSR1, 2 for a bad command line or
// settings file, 1 when the socket cannot be served.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "buslet/buslet_server.h"
#include "buslet/buslet_settings.h"
#include "log/deliverable.h"
#include "log/file_util.h"
#include "log/logger_log.h"
#include "log/stop_signals.h"

namespace {

constexpr tool::Deliverable kBuslet = {
    "Buslet",     "Buslet Start:",       "Buslet Stop",
    "Buslet.log", "com.kestrova.buslet", "",
};
constexpr char kTag[] = "Buslet";
constexpr char kFallbackHome[] = "/tmp/lumhaven";
// Exchanges still running at a stop are given this long to answer; a stop
// ends within a second whatever a line does.
constexpr std::chrono::milliseconds kStopWait{600};

tool::BusletServer* runningServer = nullptr;

void OnStopSignal(int) {
  if (runningServer != nullptr) runningServer->Stop();
}

int Usage() {
  std::fprintf(stderr, "usage: Buslet [--settings FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string settingsPath = tool::BusletSettings::kDefaultPath;
  if (argc == 3 && std::strcmp(argv[1], "--settings") == 0) {
    settingsPath = argv[2];
  } else if (argc != 1) {
    return Usage();
  }
  std::string error;
  const std::unique_ptr<tool::BusletSettings> settings =
      tool::BusletSettings::Read(settingsPath, &error);
  if (!settings) {
    std::fprintf(stderr, "Buslet: settings: %s\n", error.c_str());
    return 2;
  }

  const tool::LoggerSettingXmlManager& logSettings = settings->GetLogSettings();
  tool::FileUtil files(
      "", [&logSettings] { return logSettings.GetSdcardPath(); },
      kFallbackHome);
  tool::LoggerLog::Initialize(kBuslet, logSettings, files.GetLogDirectory());
  tool::LoggerLog::Info(
      kTag, std::string(kBuslet.startLogText) + tool::kFrameworkVersion);
  for (int channelNo = 1; channelNo <= tool::BusletSettings::kChannels;
       ++channelNo) {
    const std::string& device = settings->GetChannel(channelNo).devicePath;
    tool::LoggerLog::Info(kTag, "ch:" + std::to_string(channelNo) + " " +
                                    (device.empty() ? "no line" : device));
  }

  // Before the server's threads start; the signals are taken only where
  // Run waits.
  tool::StopSignals::Install(OnStopSignal);
  const sigset_t waitMask = tool::StopSignals::WaitMask();
  auto server = std::make_unique<tool::BusletServer>(
      settings->GetComSocketPath(), settings->GetChannels());
  runningServer = server.get();
  if (!server->Listen(&error)) {
    tool::LoggerLog::Fatal(kTag, error);
    std::fprintf(stderr, "Buslet: %s\n", error.c_str());
    tool::LoggerLog::Shutdown();
    return 1;
  }
  tool::LoggerLog::Flush();
  server->Run(&waitMask);
  const bool idle = server->Close(kStopWait);
  tool::LoggerLog::Info(kTag, kBuslet.stopLogText);
  tool::LoggerLog::Shutdown();
  // An exchange that still waits on its line would hold the exit as long as
  // its time-out; its client gets no reply either way.
  if (!idle) _exit(0);
  runningServer = nullptr;
  return 0;
}
