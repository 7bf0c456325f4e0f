#ifndef TOOL_RS485_DEVICE_COM_PROCESS_ACCESS_DATA_H_
#define TOOL_RS485_DEVICE_COM_PROCESS_ACCESS_DATA_H_

#include <array>
#include <cstdint>
#include <memory>

#include "rs485/rs485_record_layout.h"

namespace tool {

// Owns one access record for the RS-485 communication service, with its
// header written: the record length, the port index and the header flag.
// A channel controller keeps one with the port parameters filled in; each
// command exchange writes its frame into a copy of it (Clone).
//
// Not locked; one thread changes a record at a time.
class DeviceComProcessAccessData {
 public:
  // A zero-filled record for `portIndex` (channel number - 1) with its
  // header.
  DeviceComProcessAccessData(int portIndex, int baudCode);
  virtual ~DeviceComProcessAccessData() = default;

  DeviceComProcessAccessData(const DeviceComProcessAccessData&) = delete;
  DeviceComProcessAccessData& operator=(const DeviceComProcessAccessData&) =
      delete;

  // A new record with the same port index and baud code and a copy of all
  // of `source`'s bytes.
  static std::shared_ptr<DeviceComProcessAccessData> Clone(
      const DeviceComProcessAccessData& source);

  // Places `count` command bytes (a 2-byte frame length, then the frame)
  // into the record and marks it as a command record. False, with the
  // record unchanged, when they do not fit or `count` is negative.
  bool SetSendData(int address, const std::uint8_t* data, int count);

  std::uint8_t* GetBuffer() { return buffer_.data(); }
  const std::uint8_t* GetBuffer() const { return buffer_.data(); }
  int GetSize() const { return static_cast<int>(buffer_.size()); }
  int GetPortIndex() const { return portIndex_; }
  int GetBaudCode() const { return baudCode_; }

 private:
  std::array<std::uint8_t, record::kAccessRecordSize> buffer_ = {};
  const int portIndex_;
  const int baudCode_;
};

}  // namespace tool

#endif  // TOOL_RS485_DEVICE_COM_PROCESS_ACCESS_DATA_H_
