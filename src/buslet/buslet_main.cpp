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

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGUSR1, &action, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// Blocks the stop signals in this thread, and so in every thread started
// from it, and returns the mask under which Run lets them in. A signal is
// then handled only where Run waits: one handed to another thread could
// arrive while that thread ends, and be lost.
sigset_t BlockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGUSR1);
  sigset_t waitMask;
  pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGUSR1);
  return waitMask;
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

  // Before the server's threads start.
  const sigset_t waitMask = BlockStopSignals();
  auto server = std::make_unique<tool::BusletServer>(
      settings->GetComSocketPath(), settings->GetChannels());
  runningServer = server.get();
  InstallSignalHandlers();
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
