#include "setlet/line_services.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Path.h>
#include <Poco/String.h>
#include <Poco/XML/XMLWriter.h>

#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace tool::setlet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kConnectTimeout = std::chrono::milliseconds(500);
// The services stop in order within 1.5 s, Buslet within a second; beyond
// these something hangs and is killed.
constexpr auto kServiceGrace = std::chrono::seconds(5);
constexpr auto kBusletGrace = std::chrono::seconds(3);

// Poco::Timespan counts microseconds: 500 ms becomes 500000.
Poco::Timespan Span(std::chrono::milliseconds time) {
  return Poco::Timespan(time.count() * 1000);
}

// Whether a server takes connections at the address that `address` makes;
// a malformed address takes none.
bool Connects(const std::function<Poco::Net::SocketAddress()>& address) {
  try {
    Poco::Net::StreamSocket socket;
    socket.connect(address(), Span(kConnectTimeout));
    return true;
  } catch (const Poco::Exception&) {
    return false;
  }
}

// Rounds up: 1500 ms becomes "2 s".
std::string Seconds(std::chrono::milliseconds time) {
  return std::to_string((time.count() + 999) / 1000) + " s";
}

// "Skylet" for /usr/sbin/Skylet.
std::string NameOf(const std::string& path) {
  return Poco::Path(path).getFileName();
}

// The child's own words on its standard error, without its name in front,
// or its exit status when it said nothing.
std::string Reason(const ChildProcess& child, const std::string& name) {
  std::string text = Poco::trim(child.ErrorText());
  // "Buslet: no such device" becomes "no such device".
  if (text.rfind(name + ": ", 0) == 0) text.erase(0, name.size() + 2);
  if (!text.empty()) return text;
  return "exit status " + std::to_string(child.Status());
}

}  // namespace

LineServices::LineServices(std::string busletPath, std::string servicePath,
                           std::string socketPath, int port)
    : busletPath_(std::move(busletPath)),
      servicePath_(std::move(servicePath)),
      socketPath_(std::move(socketPath)),
      port_(port) {}

LineServices::~LineServices() { Stop(); }

bool LineServices::Start(const std::string& tty,
                         const std::atomic<bool>& interrupted,
                         std::chrono::milliseconds timeout,
                         std::string* error) {
  // One deadline covers both waits, so the service gets whatever time Buslet left.
  const auto deadline = Clock::now() + timeout;
  const std::string taken = "Buslet could not start: the socket " +
                            socketPath_ +
                            " is taken by another communication service";
  // A live server's socket would pass for Buslet's in the wait below.
  if (SocketAnswers()) return Fail(taken, error);
  if (!WriteSettings(tty, error)) return false;

  // Polls until `ready` holds, while both children run; false with the
  // error set otherwise.
  const std::string service = NameOf(servicePath_);
  // The lambda captures by reference, so it reads the error pointer, deadline and children as they
  // stand when it runs.
  const auto await = [&](const std::function<bool()>& ready,
                         const std::string& unready) {
    while (true) {
      if (interrupted) {
        return Fail("stopped while starting Buslet and " + service, error);
      }
      if (buslet_->Exited()) {
        // Buslet exiting with status 1 while the socket answers is reported as the socket being
        // taken.
        return Fail(
            buslet_->Status() == 1 && SocketAnswers()
                ? taken
                : "Buslet could not start: " + Reason(*buslet_, "Buslet"),
            error);
      }
      if (service_ && service_->Exited()) {
        return Fail(service + " could not start: " + Reason(*service_, service),
                    error);
      }
      if (ready()) return true;
      if (Clock::now() >= deadline) {
        return Fail(unready + " within " + Seconds(timeout), error);
      }
      std::this_thread::sleep_for(kPollInterval);
    }
  };

  buslet_.emplace(busletPath_,
                  std::vector<std::string>{"--settings", settings_.path()});
  if (!buslet_->Start(error)) return false;
  // A socket left by a Buslet that was killed is replaced at once; the
  // service's start outlasts that.
  if (!await([this] { return Poco::File(socketPath_).exists(); },
             "Buslet made no socket at " + socketPath_)) {
    return false;
  }
  service_.emplace(servicePath_, std::vector<std::string>{});
  if (!service_->Start(error)) {
    // Only Buslet runs at this point; Stop does nothing on the service, which never started.
    Stop();
    return false;
  }
  // The service opens its port last, once it can carry commands.
  return await([this] { return PortAnswers(port_); },
               service + " did not answer on port " + std::to_string(port_));
}

void LineServices::Stop() {
  // Stop on a child that never started or has already stopped returns at once, so Stop may run
  // after Fail and again in the destructor.
  if (service_) service_->Stop(kServiceGrace);
  if (buslet_) buslet_->Stop(kBusletGrace);
}

bool LineServices::PortAnswers(int port) {
  return Connects([port] {
    return Poco::Net::SocketAddress("127.0.0.1",
                                    static_cast<Poco::UInt16>(port));
  });
}

std::string LineServices::FindExecutable(
    const std::string& name, const std::vector<std::string>& directories) {
  Poco::Path path;
  // Returns "" when no directory holds the name.
  if (!Poco::Path::find(directories.begin(), directories.end(), name, path)) {
    return "";
  }
  return path.toString();
}

std::vector<std::string> LineServices::SearchDirectories() {
  std::vector<std::string> directories;
  std::error_code error;
  // /proc/self/exe names the running executable, whose directory is searched before
  // SETLET_SERVICE_DIR. Without /proc, only SETLET_SERVICE_DIR is searched.
  const std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) directories.push_back(self.parent_path().string());
  directories.push_back(SETLET_SERVICE_DIR);
  return directories;
}

bool LineServices::Fail(const std::string& message, std::string* error) {
  Stop();
  *error = message;
  return false;
}

bool LineServices::WriteSettings(const std::string& tty,
                                 std::string* error) const {
  try {
    // settings_ is a temporary file, and its path goes to Buslet as --settings.
    Poco::FileOutputStream out(settings_.path());
    Poco::XML::XMLWriter writer(out,
                                Poco::XML::XMLWriter::WRITE_XML_DECLARATION |
                                    Poco::XML::XMLWriter::PRETTY_PRINT);
    writer.startDocument();
    writer.startElement("", "", "BusletSetting");
    writer.dataElement("", "", "Channel1Device", tty);
    writer.dataElement("", "", "ComSocketPath", socketPath_);
    writer.endElement("", "", "BusletSetting");
    writer.endDocument();
    // Closing flushes the stream, so a write that failed shows up in good().
    out.close();
    if (out.good()) return true;
  } catch (const Poco::Exception&) {
  }
  *error = "cannot write Buslet's settings to " + settings_.path();
  return false;
}

bool LineServices::SocketAnswers() const {
  // Connecting tests that a server is listening on the socket, not just that the file exists.
  return Connects([this] {
    return Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL,
                                    socketPath_);
  });
}

}  // namespace tool::setlet
