/*
 * Keeps the device that a find or check last found, per service, in a small JSON file under the
 * user's cache directory so a later run can reuse it. Path picks the location, Save writes the
 * service name, the current time and the five settings, and Load gives the settings back only when
 * the stored service name matches. A failure in either direction becomes false or an empty
 * optional rather than an exception.
 */
#include "setlet/state_file.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/File.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Path.h>
#include <Poco/Timestamp.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tool::setlet {

// A non-empty XDG_CACHE_HOME wins; otherwise HOME with .cache is used, so HOME=/home/u gives
// /home/u/.cache/setlet/state.json. An unset or empty variable counts as absent.
std::string StateFile::Path() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string directory;
  if (cache != nullptr && *cache != '\0') {
    directory = cache;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return "";
    directory = std::string(home) + "/.cache";
  }
  return directory + "/setlet/state.json";
}

bool StateFile::Save(Service service, const DeviceSettings& device) {
  const std::string path = Path();
  if (path.empty()) return false;
  try {
    // The setlet directory is created first, since the ofstream below cannot open a file in a
    // directory that does not exist.
    Poco::File(Poco::Path(path).parent()).createDirectories();
    Poco::JSON::Object state;
    state.set("service", ServiceName(service));
    state.set("time",
              Poco::DateTimeFormatter::format(
                  Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT));
    state.set("channel", device.channel);
    state.set("address", device.address);
    state.set("baud", device.baud);
    state.set("param", device.param);
    state.set("protocol", device.protocol);
    // Truncating replaces the whole previous state; the result is false when opening or writing
    // has left the stream failed.
    std::ofstream out(path, std::ios::trunc);
    state.stringify(out, 2);
    out << '\n';
    return static_cast<bool>(out);
  } catch (const Poco::Exception&) {
    return false;
  }
}

std::optional<DeviceSettings> StateFile::Load(Service service) {
  const std::string path = Path();
  if (path.empty()) return std::nullopt;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  try {
    Poco::JSON::Parser parser;
    const auto state =
        parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
    // A device kept for the other service is not offered for this one.
    if (state->getValue<std::string>("service") != ServiceName(service)) {
      return std::nullopt;
    }
    DeviceSettings device;
    device.channel = state->getValue<int>("channel");
    device.address = state->getValue<int>("address");
    device.baud = state->getValue<int>("baud");
    device.param = state->getValue<int>("param");
    device.protocol = state->getValue<int>("protocol");
    return device;
  } catch (const Poco::Exception&) {
    return std::nullopt;
  }
}

}  // namespace tool::setlet
