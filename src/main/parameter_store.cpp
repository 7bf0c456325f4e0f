/*
 * Keeps the two parameter sets behind one mutex. Every setter and getter goes through Store or
 * Load, which hold the lock only for a whole-struct copy, so a reader never sees half of an
 * update.
 */
#include "main/parameter_store.h"

namespace tool {

// Only checkKind is given here; every other field of both sets keeps its default from
// DeviceConnectionParams.
ParameterStore::ParameterStore(int checkKind) {
  connectedParams_.checkKind = checkKind;
  updatedParams_.checkKind = checkKind;
}

void ParameterStore::SetConnectedParams(const DeviceConnectionParams& params) {
  Store(&connectedParams_, params);
}

DeviceConnectionParams ParameterStore::GetConnectedParams() const {
  return Load(connectedParams_);
}

void ParameterStore::SetUpdatedParams(const DeviceConnectionParams& params) {
  Store(&updatedParams_, params);
}

DeviceConnectionParams ParameterStore::GetUpdatedParams() const {
  return Load(updatedParams_);
}

void ParameterStore::Store(DeviceConnectionParams* stored,
                           const DeviceConnectionParams& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  *stored = params;
}

DeviceConnectionParams ParameterStore::Load(
    const DeviceConnectionParams& stored) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stored;
}

}  // namespace tool
