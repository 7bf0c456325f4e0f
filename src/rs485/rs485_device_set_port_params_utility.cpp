/*
 * Writes the seven-byte port-parameter block of an access record and turns the service's serial
 * codes into their encoded bits. Each data-bit, stop-bit and parity code is cut to a signed 16-bit
 * value, looked up in its own small table, and the three results are OR-ed into one format byte.
 * Address, delimiter, delimiter byte and wait time come from fixed constants, not from the caller.
 * Once the block is written, its fields are logged at debug level.
 */
#include "rs485/rs485_device_set_port_params_utility.h"

#include <Poco/Format.h>

#include <algorithm>
#include <string>

#include "log/logger_log.h"
#include "rs485/rs485_access_record.h"

namespace tool {
namespace {

struct CodeEntry {
  int code;
  int encoded;
};

// Lookup tables searched in order by Encode; the first matching code wins, and a missing code
// yields 0.
constexpr CodeEntry kDataBitsCodes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
constexpr CodeEntry kStopBitsCodes[] = {{0, 0}, {1, 4}, {2, 8}};
constexpr CodeEntry kParityCodes[] = {{0, 16}, {1, 48}, {255, 0}};

constexpr int kAddress = 1;
constexpr int kDelimiter = 1;
constexpr int kDelimiterValue = 0;
constexpr int kDelimiterFlag = 10;
constexpr int kComWait = 10;
constexpr int kComWaitFlag = 1;

template <size_t N>
int Encode(const CodeEntry (&table)[N], int code) {
  // The cut keeps only the low 16 bits, so 65791 becomes 255 and selects the parity entry for 255.
  const int cut = static_cast<std::int16_t>(code);
  for (const CodeEntry& entry : table) {
    if (entry.code == cut) return entry.encoded;
  }
  return 0;
}

}  // namespace

// The unnamed second parameter is the device address, which never reaches the block.
void RS485DeviceSetPortParamsUtility::SetSetPortParams(std::uint8_t* block, int,
                                                       int dataBits,
                                                       int stopBits, int parity,
                                                       int timeoutMs) {
  if (block == nullptr) return;
  Rs485PortParams params;
  params.address = kAddress;
  params.format = GetDataFormat(dataBits, stopBits, parity);
  // Only the low 16 bits are kept, so a time-out of 70000 ms is stored as 4464.
  params.timeoutMs = static_cast<std::uint16_t>(timeoutMs);
  params.delimiter = kDelimiter;
  params.delimiterByte = GetDelimiterByte(kDelimiterValue, kDelimiterFlag);
  params.waitTime = GetComWaitTime(kComWait, kComWaitFlag);
  params.EncodeInto(block);
  LoggerLog::DebugFormat(
      "RS485DeviceSetPortParamsUtility",
      "%s address:%d, databits:%d, timeout:%d, delimiter:%d, "
      "delimiterbyte:%d, com_wait_time:%d",
      std::string("SetSetPortParams"), int{params.address}, int{params.format},
      int{static_cast<std::int16_t>(params.timeoutMs)}, int{params.delimiter},
      int{params.delimiterByte}, int{params.waitTime});
}

std::uint8_t RS485DeviceSetPortParamsUtility::GetDataFormat(int dataBits,
                                                            int stopBits,
                                                            int parity) {
  // The three codes occupy separate bits, so OR-ing never mixes them: dataBits 3, stopBits 1 and
  // parity 0 give 3 | 4 | 16 = 23.
  return static_cast<std::uint8_t>(GetDataBitsCode(dataBits) |
                                   GetStopBitsCode(stopBits) |
                                   GetParityCode(parity));
}

int RS485DeviceSetPortParamsUtility::GetDataBitsCode(int dataBits) {
  return Encode(kDataBitsCodes, dataBits);
}

int RS485DeviceSetPortParamsUtility::GetStopBitsCode(int stopBits) {
  return Encode(kStopBitsCodes, stopBits);
}

int RS485DeviceSetPortParamsUtility::GetParityCode(int parity) {
  return Encode(kParityCodes, parity);
}

std::uint8_t RS485DeviceSetPortParamsUtility::GetDelimiterByte(int value, int) {
  return static_cast<std::uint8_t>(value);
}

std::uint8_t RS485DeviceSetPortParamsUtility::GetComWaitTime(int wait,
                                                             int flag) {
  // Widened to long long so that multiplying a large wait by 50 cannot overflow int.
  long long value = wait;
  if (flag == 0) value *= 50;
  // Example: wait 10 with flag 1 gives 10 / 4 = 2; with flag 0 it gives 500 / 4 = 125; wait 30
  // with flag 0 gives 375, capped at 255.
  return static_cast<std::uint8_t>(std::min(value / 4, 255LL));
}

}  // namespace tool
