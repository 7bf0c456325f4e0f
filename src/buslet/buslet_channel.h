#ifndef TOOL_BUSLET_BUSLET_CHANNEL_H_
#define TOOL_BUSLET_BUSLET_CHANNEL_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "buslet/buslet_line.h"
#include "buslet/serial_port.h"
#include "rs485/rs485_access_record.h"
#include "rs485/rs485_reply_record.h"

namespace tool {

// One channel of Buslet: its line (a serial port, or a converter on the
// network) and the exchanges on it. Each record brings the line settings it
// is to be carried at; a port-setting record checks them and opens the
// line, a command record carries its frame and the reply back. A record at
// settings that the line cannot take is answered at once.
//
// The port is opened on the first record that needs it, not at start: an
// adapter may be plugged in later. A port that is missing, busy or fails is
// tried again on a later record, no sooner than a back-off that doubles up
// to kMaxBackoff, so that a dead adapter costs the clients no waiting. A
// port whose driver has no RS-485 mode for the kernel direction is not
// tried again: every record answers bad line settings until a restart with
// other settings.
//
// A command record whose turn leaves less time before its deadline than its
// frame's time on the wire and its time-out is answered busy unsent.
//
// Thread-safe: one record is carried at a time, the others wait for it up
// to their own deadline.
class BusletChannel {
 public:
  static constexpr std::chrono::milliseconds kFirstBackoff{250};
  static constexpr std::chrono::milliseconds kMaxBackoff{5000};

  // `options.devicePath` empty: the channel has no line.
  BusletChannel(int channelNo, SerialPortOptions options);
  virtual ~BusletChannel() = default;

  BusletChannel(const BusletChannel&) = delete;
  BusletChannel& operator=(const BusletChannel&) = delete;

  // Carries `record`, a valid record of this channel, on the line and
  // returns the reply. Finishes by `deadline`; when the channel stays busy
  // that long, the reply says the port is busy.
  Rs485ReplyRecord Carry(const Rs485AccessRecord& record,
                         std::chrono::steady_clock::time_point deadline);

 private:
  // Whether the line is open now, opening it by `deadline` unless the
  // back-off forbids; sets `reply`'s status when it is not.
  bool EnsureOpen(std::chrono::steady_clock::time_point deadline,
                  Rs485ReplyRecord* reply);
  // Carry's part once it is the record's turn.
  void CarryInTurn(const Rs485AccessRecord& record,
                   const SerialLineSettings& settings,
                   std::chrono::steady_clock::time_point deadline,
                   Rs485ReplyRecord* reply);
  void NoteLost(const std::string& detail);

  const int channelNo_;
  const std::string devicePath_;
  // Whether an exchange runs; a record waits on `idle_` for its turn.
  std::mutex turnMutex_;
  std::condition_variable idle_;
  bool busy_ = false;  // guarded by turnMutex_
  // Used only by the record whose turn it is, but for Carries, which is
  // constant.
  const std::unique_ptr<BusletLine> line_;
  std::int32_t openFailure_ = 0;  // status of the last failed open, 0 none
  std::chrono::steady_clock::time_point nextOpen_{};
  std::chrono::milliseconds backoff_{0};
  bool everOpened_ = false;
  bool lost_ = false;
  // Read before the turn is taken, so that such records never wait.
  std::atomic<bool> noRs485Mode_{false};
};

}  // namespace tool

#endif  // TOOL_BUSLET_BUSLET_CHANNEL_H_
