/*
 * Carries one RS-485 access record at a time over a channel's serial line and turns the line's
 * outcome into a reply status and frame. Carry rejects unknown line codes, an unset device path,
 * settings the line cannot take and a port known to lack RS-485 mode, then waits until the
 * deadline for the channel's turn (busy_ under turnMutex_, signalled through idle_). Inside the
 * turn, CarryInTurn opens the port through EnsureOpen, checks that the deadline leaves room for
 * the exchange, and transfers the frame. EnsureOpen spaces out retries after open failures, and
 * NoteLost closes a failed line so that the next record reopens it at once. In this file,
 * openFailure_, nextOpen_, backoff_ and lost_ are only touched within a turn, while noRs485Mode_
 * is atomic because Carry reads it outside one.
 */
#include "buslet/buslet_channel.h"

#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "log/hex_text.h"
#include "log/logger_log.h"
#include "rs485/rs485_reply_record.h"

namespace tool {
namespace {

constexpr char kTag[] = "BusletChannel";

struct StatusEntry {
  SerialStatus serial;
  std::int32_t reply;
};

// kEchoMissing counts as a port failure and kNoRs485Mode as bad line settings, because the client
// can only change the settings.
constexpr StatusEntry kStatuses[] = {
    {SerialStatus::kOk, reply_status::kAnswered},
    {SerialStatus::kSilent, reply_status::kSilent},
    {SerialStatus::kMissing, reply_status::kPortMissing},
    {SerialStatus::kBusy, reply_status::kPortBusy},
    {SerialStatus::kFailed, reply_status::kPortFailed},
    {SerialStatus::kBadSettings, reply_status::kBadLineSettings},
    {SerialStatus::kEchoMissing, reply_status::kPortFailed},
    {SerialStatus::kNoRs485Mode, reply_status::kBadLineSettings},
};

// Linear search; a serial status missing from the table becomes kPortFailed.
std::int32_t ReplyStatus(SerialStatus status) {
  for (const StatusEntry& entry : kStatuses) {
    if (entry.serial == status) return entry.reply;
  }
  return reply_status::kPortFailed;
}

int MicrosCount(std::chrono::microseconds duration) {
  return static_cast<int>(duration.count());
}

}  // namespace

BusletChannel::BusletChannel(int channelNo, SerialPortOptions options)
    : channelNo_(channelNo),
      devicePath_(options.devicePath),
      line_(BusletLine::Make(options)) {}

Rs485ReplyRecord BusletChannel::Carry(
    const Rs485AccessRecord& record,
    std::chrono::steady_clock::time_point deadline) {
  Rs485ReplyRecord reply;
  const std::optional<SerialLineSettings> settings =
      SerialLineSettings::FromCodes(record.baudCode, record.params.format);
  if (!settings) {
    LoggerLog::DebugFormat(kTag, "ch:%d unknown line codes baud:%d format:%d",
                           channelNo_, int{record.baudCode},
                           int{record.params.format});
    reply.status = reply_status::kBadLineSettings;
    return reply;
  }
  if (devicePath_.empty()) {
    reply.status = reply_status::kPortMissing;
    return reply;
  }
  if (!line_->Carries(*settings)) {
    LoggerLog::DebugFormat(kTag, "ch:%d line cannot take baud:%d format:%d",
                           channelNo_, int{record.baudCode},
                           int{record.params.format});
    reply.status = reply_status::kBadLineSettings;
    return reply;
  }
  // Only other settings can help a port without the kernel's RS-485 mode.
  if (noRs485Mode_.load(std::memory_order_acquire)) {
    reply.status = reply_status::kBadLineSettings;
    return reply;
  }
  // A condition variable rather than a timed mutex: the thread checker
  // cannot follow the clock-based lock of the latter.
  {
    std::unique_lock<std::mutex> lock(turnMutex_);
    // The predicate form returns false only if busy_ is still true at the deadline, so spurious
    // wake-ups do not matter.
    if (!idle_.wait_until(lock, deadline, [this] { return !busy_; })) {
      LoggerLog::DebugFormat(kTag, "ch:%d still busy at the deadline",
                             channelNo_);
      reply.status = reply_status::kPortBusy;
      return reply;
    }
    // Setting busy_ under the lock lets exactly one thread at a time run CarryInTurn.
    busy_ = true;
  }
  try {
    CarryInTurn(record, *settings, deadline, &reply);
  } catch (...) {
    // Out of memory while logging or gathering: the turn must end all the
    // same, or the channel would stay busy for good.
    reply.status = reply_status::kPortFailed;
    reply.frame.clear();
  }
  {
    // busy_ is cleared under the lock before the notify, so the woken waiter's predicate sees the
    // channel idle.
    std::lock_guard<std::mutex> lock(turnMutex_);
    busy_ = false;
  }
  idle_.notify_one();
  return reply;
}

void BusletChannel::CarryInTurn(const Rs485AccessRecord& record,
                                const SerialLineSettings& settings,
                                std::chrono::steady_clock::time_point deadline,
                                Rs485ReplyRecord* reply) {
  if (!EnsureOpen(deadline, reply)) return;
  // Records of other kinds only make sure that the port is open.
  if (record.kind != Rs485AccessRecord::Kind::kCommand) return;
  // A turn that came too late to send the frame and wait out its time-out
  // would be cut at the deadline and look like a silent device or a lost
  // port; the client is told that the line was busy instead.
  const auto needed =
      std::chrono::microseconds(static_cast<std::int64_t>(record.frame.size()) *
                                settings.CharacterMicroseconds()) +
      std::chrono::milliseconds(record.params.timeoutMs);
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
      deadline - std::chrono::steady_clock::now());
  // For example, an 8-byte frame at 1000 µs a character with a 100 ms time-out needs 108000 µs;
  // with 50 ms left, the reply is kPortBusy and nothing is sent.
  if (left < needed) {
    LoggerLog::DebugFormat(kTag, "ch:%d no time left: %dus of %dus needed",
                           channelNo_, MicrosCount(left), MicrosCount(needed));
    reply->status = reply_status::kPortBusy;
    return;
  }

  LoggerLog::DebugFormat(kTag, "ch:%d send:%s timeout:%d", channelNo_,
                         HexText(record.frame, HexStyle::kSpacedUpper),
                         int{record.params.timeoutMs});
  SerialTransfer transfer =
      line_->Transfer(settings, record.frame, record.params.timeoutMs,
                      ReplyFraming::ForRequest(record.frame), deadline);
  reply->status = ReplyStatus(transfer.status);
  LoggerLog::DebugFormat(
      kTag, "ch:%d reply status:%d recv:%s write:%dus wait:%dus total:%dus%s",
      channelNo_, int{reply->status},
      HexText(transfer.reply, HexStyle::kSpacedUpper),
      MicrosCount(transfer.writeTime), MicrosCount(transfer.firstByteWait),
      MicrosCount(transfer.total),
      transfer.detail.empty() ? std::string() : " " + transfer.detail);
  // Only a kOk transfer keeps the received frame; every other status leaves reply->frame empty.
  if (transfer.status == SerialStatus::kOk) {
    reply->frame = std::move(transfer.reply);
  } else if (transfer.status == SerialStatus::kFailed) {
    NoteLost(transfer.detail);
  } else if (transfer.status == SerialStatus::kEchoMissing) {
    // A missing echo is only logged, and the port stays open.
    LoggerLog::Info(kTag, Poco::format("ch:%d port %s %s", channelNo_,
                                       devicePath_, transfer.detail));
  }
}

bool BusletChannel::EnsureOpen(std::chrono::steady_clock::time_point deadline,
                               Rs485ReplyRecord* reply) {
  if (line_->IsOpen()) return true;
  const auto now = std::chrono::steady_clock::now();
  // While a back-off is pending, the last failure is repeated without touching the port.
  if (openFailure_ != 0 && now < nextOpen_) {
    reply->status = openFailure_;
    return false;
  }
  std::string detail;
  const SerialStatus status = line_->Open(deadline, &detail);
  if (status == SerialStatus::kOk) {
    LoggerLog::Info(
        kTag, Poco::format("ch:%d port %s %s", channelNo_, devicePath_,
                           std::string(everOpened_ || lost_ ? "found again"
                                                            : "opened")));
    everOpened_ = true;
    lost_ = false;
    openFailure_ = 0;
    backoff_ = std::chrono::milliseconds(0);
    return true;
  }
  const std::int32_t failure = ReplyStatus(status);
  // A missing RS-485 mode sets the permanent flag instead of a back-off, since reopening cannot
  // help.
  if (status == SerialStatus::kNoRs485Mode) {
    LoggerLog::Warn(
        kTag, Poco::format("ch:%d port %s has no RS-485 mode (%s): direction "
                           "auto or rts is needed",
                           channelNo_, devicePath_, detail));
    noRs485Mode_.store(true, std::memory_order_release);
    reply->status = failure;
    return false;
  }
  // Logs only when the kind of failure changes, so repeated failures do not flood the log.
  if (failure != openFailure_) {
    LoggerLog::Info(kTag, Poco::format("ch:%d port %s not usable: %s",
                                       channelNo_, devicePath_, detail));
  }
  openFailure_ = failure;
  // The first failure waits kFirstBackoff, and each following one waits twice the previous wait,
  // up to kMaxBackoff.
  backoff_ = std::min(backoff_.count() == 0 ? kFirstBackoff : backoff_ * 2,
                      kMaxBackoff);
  nextOpen_ = now + backoff_;
  reply->status = failure;
  return false;
}

void BusletChannel::NoteLost(const std::string& detail) {
  LoggerLog::Info(kTag, Poco::format("ch:%d port %s lost: %s", channelNo_,
                                     devicePath_, detail));
  // Closing makes the next EnsureOpen reopen the port, and lost_ makes its log say "found again".
  line_->Close();
  lost_ = true;
  // The next record tries again at once: an adapter that was only reset is
  // back by then.
  openFailure_ = 0;
  backoff_ = std::chrono::milliseconds(0);
}

}  // namespace tool
