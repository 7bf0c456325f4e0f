#include "process/buslet_process.h"

#include <Poco/File.h>
#include <signal.h>

#include "process/service_test.h"
#include "process/stand_in_process.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

bool SocketExists() { return Poco::File(kComSocketPath).exists(); }

}  // namespace

int busletExecutable = -1;

BusletProcess::BusletProcess(const std::string& name,
                             const SettingPairs& settings)
    : settingsPath_("/tmp/" + name + ".xml"),
      process_(busletExecutable, name, "/tmp", {"--settings", settingsPath_}) {
  std::string xml = "<?xml version=\"1.0\"?>\n<BusletSetting>";
  SettingPairs all = {{"LogLevel", "0"}, {"EnableLogBufferedIO", "0"}};
  all.insert(all.end(), settings.begin(), settings.end());
  for (const auto& [key, value] : all) {
    xml += "<" + key + ">" + value + "</" + key + ">";
  }
  WriteFile(settingsPath_, xml + "</BusletSetting>\n");
}

bool BusletProcess::Start() {
  return process_.Start() && WaitUntil(SocketExists, kStartTimeout);
}

std::optional<int> BusletProcess::Stop(int signal) {
  process_.Signal(signal);
  return process_.WaitForExit(kStopTimeout);
}

std::string BusletProcess::LogText() {
  return ReadFile(std::string(kSdcardHome) + "/Log/Tool/Buslet.log");
}

}  // namespace testing
}  // namespace tool
