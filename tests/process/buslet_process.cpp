#include "process/buslet_process.h"

#include <Poco/File.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "process/service_test.h"
#include "process/stand_in_process.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

bool SocketExists() { return Poco::File(kComSocketPath).exists(); }

}  // namespace

int busletExecutable = -1;

std::optional<Rs485ReplyRecord> ExchangeRecord(
    const std::vector<std::uint8_t>& bytes, bool shutWrite) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kComSocketPath, sizeof address.sun_path - 1);
  std::vector<std::uint8_t> reply(13739);
  std::size_t received = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address),
              sizeof address) == 0 &&
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(bytes.size())) {
    if (shutWrite) shutdown(fd, SHUT_WR);
    ssize_t count;
    while ((count = recv(fd, reply.data() + received, reply.size() - received,
                         0)) > 0) {
      received += static_cast<std::size_t>(count);
    }
  }
  close(fd);
  return Rs485ReplyRecord::Decode(reply.data(), received);
}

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
