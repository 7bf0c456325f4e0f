/*
 * Builds the access record sent to the RS-485 communication service. The constructor writes the
 * header, Clone copies a configured template, and SetSendData writes the command bytes at the
 * command offset.
 */
#include "rs485/device_com_process_access_data.h"

#include <Poco/Format.h>

#include <algorithm>
#include <string>

#include "log/logger_log.h"

namespace tool {

DeviceComProcessAccessData::DeviceComProcessAccessData(int portIndex,
                                                       int baudCode)
    : portIndex_(portIndex), baudCode_(baudCode) {
  // The length field holds the whole record size, kAccessRecordSize, not the length of the
  // command.
  record::StoreUint32(GetBuffer() + record::kLengthOffset, GetSize());
  record::StoreUint32(GetBuffer() + record::kPortIndexOffset, portIndex_);
  buffer_[record::kHeaderFlagOffset] = 1;
}

std::shared_ptr<DeviceComProcessAccessData> DeviceComProcessAccessData::Clone(
    const DeviceComProcessAccessData& source) {
  auto copy = std::make_shared<DeviceComProcessAccessData>(source.portIndex_,
                                                           source.baudCode_);
  // Overwrites the fresh header with every byte of the source, so the port parameters filled into
  // the template carry over.
  copy->buffer_ = source.buffer_;
  return copy;
}

bool DeviceComProcessAccessData::SetSendData(int address,
                                             const std::uint8_t* data,
                                             int count) {
  // 54 is part of the message text the log readers know.
  LoggerLog::DebugFormat("DeviceComProcessAccessData",
                         "%s:%d adress:%d, size:%d", std::string("SetSendData"),
                         54, address, count);
  // Checked before any write, so a false return leaves the record unchanged.
  if (count < 0 || count > record::kMaxCommandBytes) return false;
  if (count > 0 && data == nullptr) return false;
  buffer_[record::kAddressOffset] = 1;
  buffer_[record::kFrameFlagOffset] = buffer_[record::kAddressOffset];
  // With a count of 0 and a null data pointer, the copy range is empty and legal.
  std::copy(data, data + count, buffer_.begin() + record::kCommandOffset);
  return true;
}

}  // namespace tool
