/*
 * Keeps a mutex-guarded map from open unit number to the path it was opened under. There is one
 * such list for the kernel-driver back-end and one for the WinUSB back-end, each created on first
 * use.
 */
#include "usb/opened_unit_list.h"

namespace qm207 {

bool OpenedUnitList::Add(uint16_t number, std::string path) {
  std::lock_guard lock(mutex_);
  // emplace leaves an existing entry and its path untouched, so a second Add of the same number
  // returns false.
  return units_.emplace(number, std::move(path)).second;
}

void OpenedUnitList::Remove(uint16_t number) {
  std::lock_guard lock(mutex_);
  units_.erase(number);
}

bool OpenedUnitList::Contains(uint16_t number) const {
  std::lock_guard lock(mutex_);
  return units_.count(number) != 0;
}

bool OpenedUnitList::ContainsPath(const std::string &path) const {
  std::lock_guard lock(mutex_);
  for (const auto &[number, opened_path] : units_)
    if (opened_path == path) return true;
  return false;
}

size_t OpenedUnitList::Count() const {
  std::lock_guard lock(mutex_);
  return units_.size();
}

std::optional<uint16_t> OpenedUnitList::LowestFree(uint16_t first, uint16_t end) const {
  std::lock_guard lock(mutex_);
  // With first >= end nothing is checked and the result is nullopt; for [0, 64) with 0 and 1
  // listed the result is 2.
  for (uint32_t number = first; number < end; ++number)
    if (!units_.count(static_cast<uint16_t>(number))) return static_cast<uint16_t>(number);
  return std::nullopt;
}

OpenedUnitList &KernelDriverUnitList() {
  static OpenedUnitList list;
  return list;
}

OpenedUnitList &WinUsbUnitList() {
  static OpenedUnitList list;
  return list;
}

}  // namespace qm207
