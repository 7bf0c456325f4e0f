/*
 * Lets a test start Buslet and exchange records with it over a Unix stream socket at
 * kComSocketPath. Each exchange opens a new connection, sends one encoded record, optionally shuts
 * the write side, then reads until the peer closes or the reply buffer is full, and decodes what
 * arrived. Once connected, the descriptor is closed on every path. BusletProcess writes a settings
 * file into /tmp when constructed; Start then launches the process and waits for the socket file
 * to appear.
 */
#include "process/buslet_process.h"

#include <Poco/File.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "process/service_test.h"
#include "process/stand_in_process.h"
#include "rs485/rs485_record_layout.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

bool SocketExists() { return Poco::File(kComSocketPath).exists(); }

}  // namespace

int busletExecutable = -1;

int ConnectRecordSocket() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The copy leaves the last byte of the zeroed sun_path untouched, so the path stays terminated.
  std::strncpy(address.sun_path, kComSocketPath, sizeof address.sun_path - 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address),
                         sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<Rs485ReplyRecord> ReadReply(int fd) {
  std::vector<std::uint8_t> reply(record::kReplyRecordSize);
  std::size_t received = 0;
  ssize_t count;
  // A recv of 0 bytes, whether the peer closed or the buffer is already full, ends the loop, as
  // does an error.
  while ((count = recv(fd, reply.data() + received, reply.size() - received,
                       0)) > 0) {
    received += static_cast<std::size_t>(count);
  }
  close(fd);
  return Rs485ReplyRecord::Decode(reply.data(), received);
}

std::optional<Rs485ReplyRecord> ExchangeOn(
    int fd, const std::vector<std::uint8_t>& bytes, bool shutWrite) {
  if (fd < 0) return std::nullopt;
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
  if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return std::nullopt;
  }
  if (shutWrite) shutdown(fd, SHUT_WR);
  return ReadReply(fd);
}

std::optional<Rs485ReplyRecord> ExchangeRecord(
    const std::vector<std::uint8_t>& bytes, bool shutWrite) {
  return ExchangeOn(ConnectRecordSocket(), bytes, shutWrite);
}

BusletProcess::BusletProcess(const std::string& name,
                             const SettingPairs& settings)
    : settingsPath_("/tmp/" + name + ".xml"),
      process_(busletExecutable, name, "/tmp", {"--settings", settingsPath_}) {
  std::string xml = "<?xml version=\"1.0\"?>\n<BusletSetting>";
  // The defaults go first, so a caller's pair for the same key follows them in the file.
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
