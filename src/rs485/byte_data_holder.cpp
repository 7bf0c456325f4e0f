#include "rs485/byte_data_holder.h"

#include <algorithm>
#include <cstddef>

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
  return ToHexString(GetData(), GetSize());
}

std::string ByteDataHolder::ToHexString(const std::uint8_t* data, int length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  if (length > 0) text.reserve(2 * static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0x0F];
  }
  return text;
}

}  // namespace tool
