#ifndef TOOL_TESTS_SUPPORT_PTY_DEVICE_H_
#define TOOL_TESTS_SUPPORT_PTY_DEVICE_H_

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rs485_stand_in/line_settings.h"
#include "rs485_stand_in/simulated_device.h"

namespace tool {
namespace testing {

// A simulated device at the far end of a pseudo-terminal: a serial port
// opened at SlavePath() (or at a symlink placed with LinkAt) talks to it as
// to an RS-485 line. A thread reads the master side, takes the bytes up to a
// short idle as one request, records it, asks the device for the answer and
// writes that back as the behaviour says.
//
// Keeps a descriptor of the slave open itself, so that the port under test
// can close and reopen without hanging up the line, and so that the slave's
// line settings can be read back.
//
// Every member function is safe from any thread while the device thread
// runs. A device given by pointer must outlive this object and is called
// only from its thread while it runs. A failure to create a pty or a link
// fails the test that asked (a GoogleTest assertion) and leaves the device
// without a line.
class PtyDevice {
 public:
  // How the device side answers; may change between exchanges.
  struct Behaviour {
    // Bytes per write of the reply, and the pause between two writes; 0
    // sends the reply in one write.
    std::size_t chunkSize = 0;
    std::chrono::milliseconds chunkPause{0};
    // Sent right before the reply, as noise on the line.
    std::vector<std::uint8_t> garbage;
    // Sends the request back first, as an adapter that reads back.
    bool echo = false;
    // Answers nothing (the echo still comes).
    bool silent = false;
    // Waits this long after the request before answering.
    std::chrono::milliseconds replyDelay{0};
  };

  explicit PtyDevice(stand_in::SimulatedDevice* device);
  explicit PtyDevice(std::unique_ptr<stand_in::SimulatedDevice> device);
  ~PtyDevice();

  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  // The slave side of the current pty, e.g. "/dev/pts/7"; empty while the
  // port has vanished.
  std::string SlavePath() const;

  // Places a symlink at `linkPath` to the slave, replacing whatever is
  // there; Reappear re-points it. The link is removed on destruction.
  void LinkAt(const std::string& linkPath);

  void SetBehaviour(Behaviour behaviour);

  // The line settings the device is told with each request; when empty (the
  // default) they are read from the slave's termios as the port set them.
  // A pty keeps the speed, stop bits and parity (as INPCK and PARODD) but
  // always 8 data bits: a device on a line of fewer needs them told.
  void SetLineSettings(std::optional<stand_in::LineSettings> settings);

  // The slave's termios as a second descriptor of it sees them.
  termios SlaveTermios() const;

  // Writes `bytes` to the line now, unasked.
  void Send(const std::vector<std::uint8_t>& bytes);

  // Closes the pty: the port's descriptor hangs up and the slave's device
  // file goes away; a link is left dangling.
  void Vanish();
  // Opens a new pty and points the link at it.
  void Reappear();

  // The requests received so far, in order.
  std::vector<std::vector<std::uint8_t>> Requests() const;

 private:
  void OpenPty();
  void ClosePty();
  void Start();
  void Stop();
  void Run();
  void Serve(const std::vector<std::uint8_t>& request);
  // Waits `pause` unless asked to stop; false when asked to stop.
  bool Pause(std::chrono::milliseconds pause);
  void WriteAll(const std::vector<std::uint8_t>& bytes);
  stand_in::LineSettings LineFromTermios() const;

  std::unique_ptr<stand_in::SimulatedDevice> owned_;
  stand_in::SimulatedDevice* const device_;

  mutable std::mutex mutex_;
  Behaviour behaviour_;
  std::optional<stand_in::LineSettings> lineSettings_;
  std::vector<std::vector<std::uint8_t>> requests_;
  std::string slavePath_;
  std::string linkPath_;
  int master_ = -1;
  int slave_ = -1;

  // A byte in the pipe tells the thread to stop.
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread thread_;
};

}  // namespace testing
}  // namespace tool

#endif  // TOOL_TESTS_SUPPORT_PTY_DEVICE_H_
