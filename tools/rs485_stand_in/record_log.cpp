/*
 * Formats each record and reply as one text line and hands it to WriteLine, the single writer,
 * which holds a mutex. Open picks where lines go: standard output, which the destructor leaves
 * open, or a file that the log owns and closes.
 */
#include "rs485_stand_in/record_log.h"

#include <cerrno>
#include <cstring>

#include "log/hex_text.h"

namespace stand_in {
namespace {

std::string FormatHexByte(uint8_t value) {
  char text[8];
  // %02x pads to two lower-case digits, so 5 prints as 0x05; eight bytes hold those four
  // characters and the terminator.
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::string ChannelFields(const tool::Rs485AccessRecord& record) {
  return "ch=" + std::to_string(record.channelNo) +
         " index=" + std::to_string(record.portIndex) +
         " baud=" + std::to_string(record.baudCode);
}

}  // namespace

RecordLog::~RecordLog() {
  // Standard output is not owned, so it stays open.
  if (ownsFile_) std::fclose(file_);
}

bool RecordLog::Open(const std::string& path, std::string* error) {
  if (path == "-") {
    file_ = stdout;
    return true;
  }
  // Mode "w" empties an existing file, and ownsFile_ is set only once the open succeeds.
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    *error = "cannot write record log " + path + ": " + std::strerror(errno);
    return false;
  }
  ownsFile_ = true;
  return true;
}

void RecordLog::LogPortSetting(const tool::Rs485AccessRecord& record) {
  const tool::Rs485PortParams& params = record.params;
  // The port line lists every port-parameter field, while a command line shows only the format
  // byte.
  WriteLine("port " + ChannelFields(record) +
            " address=" + std::to_string(params.address) +
            " format=" + FormatHexByte(params.format) +
            " timeout=" + std::to_string(params.timeoutMs) +
            " delimiter=" + std::to_string(params.delimiter) +
            " delimiterbyte=" + std::to_string(params.delimiterByte) +
            " wait=" + std::to_string(params.waitTime));
}

void RecordLog::LogCommand(const tool::Rs485AccessRecord& record) {
  WriteLine("command " + ChannelFields(record) +
            " format=" + FormatHexByte(record.params.format) +
            " frame=" + tool::HexText(record.frame));
}

void RecordLog::LogReply(uint32_t channel,
                         const tool::Rs485ReplyRecord& reply) {
  WriteLine("reply ch=" + std::to_string(channel) +
            " status=" + std::to_string(reply.status) +
            " frame=" + tool::HexText(reply.frame));
}

void RecordLog::LogInvalid(const tool::Rs485AccessRecord& record) {
  // An invalid record names no channel, only the number of bytes read and the length field it
  // carried.
  WriteLine("invalid bytes=" + std::to_string(record.bytesRead) +
            " length=" + std::to_string(record.lengthField));
}

void RecordLog::LogFault(uint32_t channel, const ChannelFault& fault) {
  WriteLine("fault ch=" + std::to_string(channel) +
            " mode=" + FaultModeText(fault));
}

void RecordLog::LogRawReply(uint32_t channel, std::size_t bytesSent) {
  WriteLine("reply ch=" + std::to_string(channel) +
            " bytes=" + std::to_string(bytesSent));
}

void RecordLog::WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A log never opened, or whose open failed, keeps file_ null and drops the line here.
  if (file_ == nullptr) return;
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace stand_in
