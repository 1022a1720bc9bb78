#include "api/unit_registry.h"

#include <algorithm>
#include <new>
#include <utility>

namespace qm207 {
namespace {

bool processEnding = false;

// Made at the first open, so its destructor runs at process exit before the library's
// unload hook and before the static objects made since are gone, but after the hook when
// the library is unloaded by dlclose.
struct ProcessEndWatch {
  ~ProcessEndWatch() { processEnding = true; }
};

}  // namespace

bool UnitRegistry::ProcessEnding() {
  return processEnding;
}

UnitRegistry &UnitRegistry::Instance() {
  // Never destroyed: the unload hook may run after static destructors at process exit.
  // Built in static storage rather than on the heap, so unloading the library leaves no
  // allocation behind once the hook has emptied the list.
  alignas(UnitRegistry) static unsigned char storage[sizeof(UnitRegistry)];
  static UnitRegistry *const registry = new (storage) UnitRegistry();
  return *registry;
}

UnitRegistry::~UnitRegistry() {
  CloseAll();
}

std::shared_ptr<UnitEntry> UnitRegistry::Find(std::int16_t handle) const {
  std::lock_guard<std::mutex> guard(libraryLock_);
  for (const auto &entry : entries_) {
    if (entry->device->handle() == handle) return entry;
  }
  return nullptr;
}

VornStatus PublishOpenedDevice(std::unique_ptr<qm207Device> device, std::int16_t *handle) {
  device->ResetChannels();
  device->manager().Start();
  const std::int16_t opened = device->handle();
  UnitRegistry::Instance().Add(std::move(device));
  *handle = opened;
  return VORN_OK;
}

void UnitRegistry::Add(std::unique_ptr<GenericLoggerDevice> device) {
  if (!device) throw kNullArgument;
  static ProcessEndWatch watch;
  auto entry = std::make_shared<UnitEntry>(std::move(device));
  std::lock_guard<std::mutex> guard(libraryLock_);
  // A reservation of this handle stays until its owner lets it go: were it dropped here, a
  // close and a new choice before that could hand one handle to two units.
  entries_.push_back(std::move(entry));
}

UnitRegistry::HandleReservation UnitRegistry::ReserveEthernetHandle() {
  std::lock_guard<std::mutex> guard(libraryLock_);
  std::int16_t candidate = kFirstEthernetHandle;
  const auto taken = [&](std::int16_t handle) {
    return reserved_.count(handle) > 0 ||
           std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto &entry) { return entry->device->handle() == handle; });
  };
  while (taken(candidate)) ++candidate;
  reserved_.insert(candidate);
  return HandleReservation(*this, candidate);
}

void UnitRegistry::Release(std::int16_t handle) {
  std::lock_guard<std::mutex> guard(libraryLock_);
  // An entry added under this handle holds it on its own from now on.
  reserved_.erase(handle);
}

UnitRegistry::HandleReservation::HandleReservation(HandleReservation &&other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)), handle_(other.handle_) {}

UnitRegistry::HandleReservation &UnitRegistry::HandleReservation::operator=(
    HandleReservation &&other) noexcept {
  if (this != &other) {
    if (registry_) registry_->Release(handle_);
    registry_ = std::exchange(other.registry_, nullptr);
    handle_ = other.handle_;
  }
  return *this;
}

UnitRegistry::HandleReservation::~HandleReservation() {
  if (registry_) registry_->Release(handle_);
}

VornStatus UnitRegistry::Close(std::int16_t handle) {
  std::shared_ptr<UnitEntry> closing;
  std::unique_lock<std::mutex> unitLock;
  {
    std::lock_guard<std::mutex> guard(libraryLock_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto &entry) {
      return entry->device->handle() == handle;
    });
    if (found == entries_.end()) return VORN_OK;
    unitLock = std::unique_lock<std::mutex>((*found)->unitLock, std::try_to_lock);
    if (!unitLock.owns_lock()) return VORN_UNIT_BUSY;
    (*found)->closed = true;
    closing = std::move(*found);
    entries_.erase(found);
  }
  // Stopping waits on the unit, which may have stopped answering: never under the library
  // lock, so calls on other units go on meanwhile. A late call on this handle sees 12.
  closing->device->manager().Stop();
  unitLock.unlock();
  // The device goes here, or with the last call still holding the entry.
  return VORN_OK;
}

void UnitRegistry::CloseAll() {
  std::vector<std::shared_ptr<UnitEntry>> closing;
  {
    std::lock_guard<std::mutex> guard(libraryLock_);
    closing.swap(entries_);
  }
  for (const auto &entry : closing) {
    std::lock_guard<std::mutex> unitLock(entry->unitLock);  // waits for a call in progress
    entry->closed = true;
    entry->device->manager().Stop();
  }
}

std::size_t UnitRegistry::Size() const {
  std::lock_guard<std::mutex> guard(libraryLock_);
  return entries_.size();
}

}  // namespace qm207
