// The process-wide list of open USB unit numbers of one back-end, sorted ascending; for the
// libusb back-end each entry also keeps the device path the unit was opened under.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qm207 {

class OpenedUnitList {
 public:
  // False when the number is already listed.
  bool Add(uint16_t number, std::string path = {});
  void Remove(uint16_t number);
  bool Contains(uint16_t number) const;
  bool ContainsPath(const std::string &path) const;
  size_t Count() const;
  // The lowest number in [first, end) that is not listed.
  std::optional<uint16_t> LowestFree(uint16_t first, uint16_t end) const;

 private:
  mutable std::mutex mutex_;
  std::map<uint16_t, std::string> units_;
};

OpenedUnitList &KernelDriverUnitList();
OpenedUnitList &WinUsbUnitList();

}  // namespace qm207
