#include "rs485/byte_data_holder.h"

#include <algorithm>

namespace tool {

ByteDataHolder::ByteDataHolder(int size) : data_(size > 0 ? size : 0) {}

bool ByteDataHolder::CopyTo(std::uint8_t* destination,
                            unsigned capacity) const {
  if (capacity < data_.size()) return false;
  std::copy(data_.begin(), data_.end(), destination);
  return true;
}

bool ByteDataHolder::Equals(const std::uint8_t* data, int length) const {
  if (length != GetSize()) return false;
  return std::equal(data_.begin(), data_.end(), data);
}

std::string ByteDataHolder::ToHexString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * data_.size());
  for (std::uint8_t byte : data_) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace tool
