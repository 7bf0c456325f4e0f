/*
 * Reads and checks Buslet's settings file. Read loads it through LoggerSettingXmlManager and
 * checks the socket path. It then fills each channel's SerialPortOptions with ReadChannel, which
 * ends in ReadConverter, and finally rejects two channels that name one device. Any check that
 * fails stops the read: Read returns null, and `error` names the key and the value it refused.
 * Keys are "Channel", the channel number and a suffix, so channel 2's direction is read from
 * Channel2Direction.
 */
#include "buslet/buslet_settings.h"

#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "buslet/tcp_line.h"
#include "log/parse_int32.h"

namespace tool {
namespace {

// Used only to name the key in the socket path's error message; the value itself comes from the
// reader's GetComSocketPath.
constexpr char kComSocketPath[] = "ComSocketPath";

struct DirectionName {
  const char* name;
  SerialDirection direction;
};

// Matched exactly and case-sensitively against the channel's Direction value.
constexpr DirectionName kDirections[] = {
    {"auto", SerialDirection::kAuto},
    {"kernel", SerialDirection::kKernel},
    {"rts", SerialDirection::kRts},
};

std::string ChannelKey(int channelNo, const char* what) {
  return "Channel" + std::to_string(channelNo) + what;
}

// Whether two device paths lead to one port: the same device number for
// devices that exist now (a link under /dev/serial and the tty it names),
// else the same path once links and dots are resolved.
bool SameDevice(const std::string& first, const std::string& second) {
  struct stat one {};
  struct stat other {};
  // Both paths exist, so they are compared by what they are, not by how they are spelled.
  if (::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0) {
    if (S_ISCHR(one.st_mode) && S_ISCHR(other.st_mode)) {
      // st_rdev is the device number the node opens, which two different nodes for one port share.
      return one.st_rdev == other.st_rdev;
    }
    // Other existing files, such as a socket, match only when they are the same file on the same
    // filesystem.
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
  }
  std::error_code ignored;
  return std::filesystem::weakly_canonical(first, ignored) ==
         std::filesystem::weakly_canonical(second, ignored);
}

}  // namespace

BusletSettings::BusletSettings(std::unique_ptr<LoggerSettingXmlManager> reader)
    : reader_(std::move(reader)) {}

std::unique_ptr<BusletSettings> BusletSettings::Read(const std::string& path,
                                                     std::string* error) {
  // A non-empty load error ends the read before any key is looked at.
  auto reader = std::make_unique<LoggerSettingXmlManager>(path, kRootName);
  if (!reader->GetLoadError().empty()) {
    *error = path + ": " + reader->GetLoadError();
    return nullptr;
  }
  std::unique_ptr<BusletSettings> settings(
      new BusletSettings(std::move(reader)));
  settings->comSocketPath_ = settings->reader_->GetComSocketPath();
  // The path must fit a socket address with its terminating zero.
  const std::size_t pathLimit = sizeof(sockaddr_un::sun_path) - 1;
  // With Linux's 108-byte sun_path the limit is 107, so a 108-character path is refused, as is a
  // relative or empty one.
  if (settings->comSocketPath_.empty() ||
      settings->comSocketPath_.front() != '/' ||
      settings->comSocketPath_.size() > pathLimit) {
    *error = std::string(kComSocketPath) + ": an absolute path of at most " +
             std::to_string(pathLimit) + " characters is needed, not \"" +
             settings->comSocketPath_ + "\"";
    return nullptr;
  }
  // Channels are read in order, and the first bad one ends the read with later channels unread.
  for (int channelNo = 1; channelNo <= kChannels; ++channelNo) {
    if (!settings->ReadChannel(channelNo, error)) return nullptr;
  }
  // Two channels on one port would lock each other out, or, as root, talk
  // over each other on one line.
  for (int first = 1; first <= kChannels; ++first) {
    const std::string& path = settings->GetChannel(first).devicePath;
    // Each pair is checked once, with second after first; a channel with no device ends its inner
    // loop at once and is never compared.
    for (int second = first + 1; second <= kChannels && !path.empty();
         ++second) {
      const std::string& other = settings->GetChannel(second).devicePath;
      if (!other.empty() && SameDevice(path, other)) {
        *error = ChannelKey(first, "Device") + " and " +
                 ChannelKey(second, "Device") + " name the same device: \"" +
                 path + "\" and \"" + other + "\"";
        return nullptr;
      }
    }
  }
  return settings;
}

bool BusletSettings::ReadChannel(int channelNo, std::string* error) {
  // Channel 1 is element 0.
  SerialPortOptions& options = channels_[channelNo - 1];
  options.devicePath = reader_->GetValue(ChannelKey(channelNo, "Device"));

  const std::string directionKey = ChannelKey(channelNo, "Direction");
  const std::string direction = reader_->GetValue(directionKey);
  // An empty value counts as known and leaves the direction as it was.
  bool known = direction.empty();
  for (const DirectionName& entry : kDirections) {
    // There is no break, but the names differ, so at most one entry matches.
    if (direction == entry.name) {
      options.direction = entry.direction;
      known = true;
    }
  }
  if (!known) {
    *error = directionKey + ": auto, kernel or rts, not \"" + direction + "\"";
    return false;
  }

  const std::string echoKey = ChannelKey(channelNo, "Echo");
  const std::string echo = reader_->GetValue(echoKey);
  // Only "0", "1" or nothing is taken; an empty value means echo off.
  if (!echo.empty() && echo != "0" && echo != "1") {
    *error = echoKey + ": 0 or 1, not \"" + echo + "\"";
    return false;
  }
  options.echo = echo == "1";

  const std::string gapKey = ChannelKey(channelNo, "GapMs");
  const std::string gap = reader_->GetValue(gapKey);
  // An empty GapMs leaves 0; a given one must parse and lie within kMinGapMs to kMaxGapMs.
  int gapMs = 0;
  if (!gap.empty() &&
      (!ParseInt32(gap, &gapMs) || gapMs < kMinGapMs || gapMs > kMaxGapMs)) {
    *error = gapKey + ": " + std::to_string(kMinGapMs) + " to " +
             std::to_string(kMaxGapMs) + " milliseconds, not \"" + gap + "\"";
    return false;
  }
  options.gapMs = gapMs;
  // The converter checks run after direction and echo are parsed, because they test both.
  return ReadConverter(channelNo, error);
}

bool BusletSettings::ReadConverter(int channelNo, std::string* error) {
  SerialPortOptions& options = channels_[channelNo - 1];
  const std::string deviceKey = ChannelKey(channelNo, "Device");
  const std::string lineKey = ChannelKey(channelNo, "Line");
  const std::string line = reader_->GetValue(lineKey);
  // Any "://" marks a network device; ParseAddress below refuses one it cannot parse.
  const bool converter = options.devicePath.find("://") != std::string::npos;
  if (!converter) {
    if (line.empty()) return true;
    *error = lineKey +
             ": only for a tcp:// device, whose converter cannot "
             "be told the line settings";
    return false;
  }
  std::string host;
  std::uint16_t port = 0;
  // Used only to check the address; host and port are not kept here.
  if (!TcpLine::ParseAddress(options.devicePath, &host, &port)) {
    *error = deviceKey +
             ": a device path, tcp://HOST:PORT or rfc2217://HOST:PORT, "
             "not \"" +
             options.devicePath + "\"";
    return false;
  }
  // A converter passes the bytes on; the adapter's modes are its own.
  if (options.direction != SerialDirection::kAuto || options.echo) {
    *error = ChannelKey(channelNo, "Direction") + " and " +
             ChannelKey(channelNo, "Echo") + ": only for a serial port";
    return false;
  }
  // An RFC 2217 server is told each record's settings.
  if (options.devicePath.rfind(TcpLine::kScheme, 0) != 0) {
    if (line.empty()) return true;
    *error = lineKey + ": only for a tcp:// device, not an RFC 2217 one";
    return false;
  }
  options.converterLine = SerialLineSettings::FromText(line);
  if (!options.converterLine) {
    *error = lineKey +
             ": the converter's line settings, such as \"9600 "
             "8E1\", not \"" +
             line + "\"";
    return false;
  }
  return true;
}

}  // namespace tool
