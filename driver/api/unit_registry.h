// The process-wide registry of open units and the common frame of every call on one.
//
// Entries are shared: a call keeps its entry alive for its whole run, so a CloseUnit on
// another thread can remove the entry but never frees what the call is using. The library
// lock guards the list only; each unit's lock is taken by try, so a second call on a busy
// unit returns 67 instead of waiting.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "UsbQm207.h"
#include "device/failure.h"
#include "device/qm207_device.h"

namespace qm207 {

struct UnitEntry {
  explicit UnitEntry(std::unique_ptr<GenericLoggerDevice> d) : device(std::move(d)) {}
  std::unique_ptr<GenericLoggerDevice> device;
  std::mutex unitLock;
  bool closed = false;  // set under unitLock by CloseUnit; a late call then sees 12
};

inline constexpr std::int16_t kFirstEthernetHandle = 0x6000;

// The last step of every open: resets the channels of the attached device, starts its worker
// and makes it reachable through its handle, which goes to *handle.
VornStatus PublishOpenedDevice(std::unique_ptr<qm207Device> device, std::int16_t *handle);

class UnitRegistry {
 public:
  // The one registry of the process. Never destroyed, so unloading can still close units.
  static UnitRegistry &Instance();

  UnitRegistry() = default;
  ~UnitRegistry();
  UnitRegistry(const UnitRegistry &) = delete;
  UnitRegistry &operator=(const UnitRegistry &) = delete;

  std::shared_ptr<UnitEntry> Find(std::int16_t handle) const;

  // Adds an entry for an attached, started device (in opening order). A reservation of its
  // handle is left to its owner. Throws kNullArgument for no device.
  void Add(std::unique_ptr<GenericLoggerDevice> device);

  // Ethernet handle choice: the lowest value from 0x6000 that no open unit and no pending
  // open holds. Chosen and reserved under the library lock, so two concurrent opens never
  // pick the same handle; the reservation ends when the object goes (after Add).
  class HandleReservation {
   public:
    HandleReservation() = default;
    HandleReservation(UnitRegistry &registry, std::int16_t handle)
        : registry_(&registry), handle_(handle) {}
    HandleReservation(HandleReservation &&other) noexcept;
    HandleReservation &operator=(HandleReservation &&other) noexcept;
    ~HandleReservation();
    std::int16_t handle() const { return handle_; }

   private:
    UnitRegistry *registry_ = nullptr;
    std::int16_t handle_ = 0;
  };
  HandleReservation ReserveEthernetHandle();

  // CloseUnit: 0 when the handle is not open or the unit was closed, 67 when busy.
  VornStatus Close(std::int16_t handle);

  // Unloading: closes every unit, each as soon as its unit lock is free.
  void CloseAll();

  std::size_t Size() const;

  // True once the process has begun to end (exit, or a return from main) after a unit was
  // opened: the static objects the closing of a unit needs are being destroyed by then.
  static bool ProcessEnding();

 private:
  void Release(std::int16_t handle);

  mutable std::mutex libraryLock_;
  std::vector<std::shared_ptr<UnitEntry>> entries_;
  std::set<std::int16_t> reserved_;
};

// The common frame of a call on an open unit: lookup (12 when not open), unit lock by try
// (67 when busy), then work(device) → status. Nothing thrown inside escapes.
template <typename Work>
VornStatus WithOpenUnit(std::int16_t handle, Work &&work) noexcept {
  try {
    std::shared_ptr<UnitEntry> entry = UnitRegistry::Instance().Find(handle);
    if (!entry) return VORN_UNKNOWN_HANDLE;
    std::unique_lock<std::mutex> unitLock(entry->unitLock, std::try_to_lock);
    if (!unitLock.owns_lock()) return VORN_UNIT_BUSY;
    if (entry->closed) return VORN_UNKNOWN_HANDLE;
    return work(*entry->device);
  } catch (...) {
    return TranslateCurrentFailure(VORN_OK, VORN_COMMS_FAILED);
  }
}

}  // namespace qm207
