/*
 * Implements the fixed byte buffer; copies and comparisons are checked against its size before
 * memory is touched.
 */
#include "rs485/byte_data_holder.h"

#include <algorithm>
#include <cstddef>

#include "log/hex_text.h"

namespace tool {

ByteDataHolder::ByteDataHolder(int size) : data_(size > 0 ? size : 0) {}

bool ByteDataHolder::CopyTo(std::uint8_t* destination,
                            unsigned capacity) const {
  // An empty holder copies nothing and succeeds for any capacity.
  if (capacity < data_.size()) return false;
  std::copy(data_.begin(), data_.end(), destination);
  return true;
}

bool ByteDataHolder::Equals(const std::uint8_t* data, int length) const {
  // The lengths are compared first, so std::equal never reads more than length bytes from data.
  if (length != GetSize()) return false;
  return std::equal(data_.begin(), data_.end(), data);
}

std::string ByteDataHolder::ToHexString() const {
  return ToHexString(GetData(), GetSize());
}

std::string ByteDataHolder::ToHexString(const std::uint8_t* data, int length) {
  // A negative length becomes zero before the size_t cast, where it would otherwise wrap.
  return HexText(data, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace tool
