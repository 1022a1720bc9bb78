/*
 * Serves each attached SimUsbUnit as a socket in one directory, numbered within first_number_ up
 * to but not including end_number_, through a FrameServer. Attach registers the unit and listens
 * while it is present. The unit's presence listener stops listening when the unit leaves, and
 * re-listens with the configuration reset to 0 when it returns. Each accepted connection gets a
 * session pinned to the unit generation it saw, so connections made before a re-enumeration get
 * empty replies.
 */
#include "unit_host.h"

#include <filesystem>

namespace qm207::sim {

UnitHost::UnitHost(std::string directory, int first_number, int end_number)
    : directory_(std::move(directory)),
      first_number_(first_number),
      end_number_(end_number),
      server_(std::make_unique<FrameServer>()) {
  // Failure is ignored here; it shows up later when ListenFor cannot create a socket.
  std::error_code ignored;
  std::filesystem::create_directories(directory_, ignored);
}

UnitHost::~UnitHost() {
  StopServing();
}

// Listeners are cleared before CancelPending, so no OnPresence call can re-listen on a server that
// is about to be destroyed.
void UnitHost::StopServing() {
  std::map<int, std::shared_ptr<Attachment>> units;
  {
    std::lock_guard lock(mutex_);
    units.swap(units_);
  }
  for (auto &[number, attachment] : units) {
    attachment->unit->SetPresenceListener(nullptr);
    attachment->unit->CancelPending();
  }
  server_.reset();  // ends every connection and removes the sockets
}

std::string UnitHost::SocketPath(int number) const {
  return directory_ + "/" + SocketName(number);
}

bool UnitHost::ListenFor(int number) {
  return server_->Listen(SocketPath(number), [this, number] { return MakeSession(number); });
}

// A negative number takes the lowest free number in range. The call returns -1 when the range is
// full, the number is out of range or the number is taken. A unit that is absent gets its socket
// only when it arrives.
int UnitHost::Attach(std::shared_ptr<SimUsbUnit> unit, int number) {
  {
    std::lock_guard lock(mutex_);
    if (number < 0) {
      number = first_number_;
      while (number < end_number_ && units_.count(number)) ++number;
    }
    if (number < first_number_ || number >= end_number_ || units_.count(number)) return -1;
    units_[number] = std::make_shared<Attachment>(Attachment{unit, number, 0});
  }
  unit->SetPresenceListener([this, number](bool present) { OnPresence(number, present); });
  // A failed Listen undoes the attachment.
  if (unit->Present() && !ListenFor(number)) {
    Detach(number);
    return -1;
  }
  return number;
}

void UnitHost::Detach(int number) {
  std::shared_ptr<Attachment> attachment;
  {
    std::lock_guard lock(mutex_);
    auto found = units_.find(number);
    if (found == units_.end()) return;
    attachment = found->second;
    units_.erase(found);
  }
  attachment->unit->SetPresenceListener(nullptr);
  server_->StopListening(SocketPath(number));
  attachment->unit->CancelPending();
}

// On arrival, a number that has been detached is ignored.
void UnitHost::OnPresence(int number, bool present) {
  if (!present) {
    server_->StopListening(SocketPath(number));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    auto found = units_.find(number);
    if (found == units_.end()) return;
    found->second->configuration = 0;
  }
  ListenFor(number);
}

size_t UnitHost::ConnectionsTo(int number) const {
  return server_->AcceptedCount(SocketPath(number));
}

// The session holds the Attachment's shared_ptr, so it stays valid after Detach. It is empty for
// an unknown or absent unit.
FrameServer::Session UnitHost::MakeSession(int number) {
  std::shared_ptr<Attachment> attachment;
  {
    std::lock_guard lock(mutex_);
    auto found = units_.find(number);
    if (found == units_.end()) return {};
    attachment = found->second;
  }
  if (!attachment->unit->Present()) return {};
  const uint64_t generation = attachment->unit->Generation();
  return [this, attachment, generation](const FrameRequest &request) {
    if (!attachment->unit->Present() || attachment->unit->Generation() != generation)
      return FrameReply{};
    return Handle(*attachment, generation, request);
  };
}

}  // namespace qm207::sim
