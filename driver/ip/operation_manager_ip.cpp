#include "ip/operation_manager_ip.h"

#include <array>
#include <cstring>
#include <optional>
#include <system_error>

#include "device/conversion_packet.h"
#include "platform/debug_trace.h"

namespace qm207 {
namespace {

constexpr std::uint8_t kKeepAlive[] = {'4'};
constexpr std::uint8_t kStopConversions[] = {'1', 0};
// Large enough to tell a datagram longer than a conversion packet from one.
constexpr std::size_t kWorkerBufferSize = 64;

bool IsAcknowledgement(std::string_view text) {
  return text == kConvertingReply || text == kMainsChangedReply;
}

}  // namespace

OperationManagerIp::OperationManagerIp(const ip::EthernetTimings &timings) : timings_(timings) {
  SetName(kEthernetManagerName);
}

OperationManagerIp::~OperationManagerIp() {
  Stop();
}

bool OperationManagerIp::StartKeepAlive(std::unique_ptr<EthernetConnection> connection) {
  connection_ = std::move(connection);
  {
    std::lock_guard guard(keepAliveLock_);
    keepAliveRunning_ = true;
    awaitingReply_ = false;
  }
  try {
    keepAlive_ = std::thread([this] { KeepAliveLoop(); });
  } catch (const std::system_error &) {
    std::lock_guard guard(keepAliveLock_);
    keepAliveRunning_ = false;
    return false;
  }
  return workerWake_.Valid();
}

void OperationManagerIp::KeepAliveLoop() {
  std::unique_lock lock(keepAliveLock_);
  for (;;) {
    if (keepAliveChanged_.wait_for(lock, timings_.keep_alive_interval,
                                   [this] { return !keepAliveRunning_; })) {
      return;
    }
    if (awaitingReply_) {
      // The unit let a whole interval pass without answering: contact is lost for good.
      lock.unlock();
      platform::TraceLine("no \"Alive\" within the keep-alive interval: contact lost");
      MarkContactLost();
      workerWake_.Set();
      return;
    }
    awaitingReply_ = true;
    lock.unlock();
    if (!connection_->Send(kKeepAlive)) {
      // Without keep-alives nothing would ever notice the unit going away, and the worker
      // would hand out its last samples for good: a failed send loses contact here too.
      platform::TraceLine("keep-alive could not be sent: contact lost");
      MarkContactLost();
      workerWake_.Set();
      return;
    }
    lock.lock();
  }
}

void OperationManagerIp::StopKeepAlive() {
  {
    std::lock_guard guard(keepAliveLock_);
    keepAliveRunning_ = false;
  }
  keepAliveChanged_.notify_all();
  if (keepAlive_.joinable()) keepAlive_.join();
}

void OperationManagerIp::ClearAwaitingReply() {
  std::lock_guard guard(keepAliveLock_);
  awaitingReply_ = false;
}

void OperationManagerIp::StopTransport() {
  StopKeepAlive();
  workerWake_.Set();
}

void OperationManagerIp::InterruptWorker() {
  workerWake_.Set();
}

int OperationManagerIp::Run() {
  SetState(ManagerState::kStarted);
  std::array<std::uint8_t, kWorkerBufferSize> buffer{};
  while (KeepRunning()) {
    if (GetStatus() == VORN_COMMS_FAILED) break;
    if (!connection_) {
      WaitIdlePass(timings_.idle_poll);
      continue;
    }
    std::size_t size = 0;
    bool cut = false;
    if (!IsConverting()) {
      // Idle: nothing is measured; keep-alive replies matter, and the acknowledgement of a
      // command that just went out, which may come before the worker has seen the command.
      // Everything else is dropped, so no stale datagram waits for the next command.
      SetState(ManagerState::kIdle);
      const auto received =
          connection_->ReceiveFromUnit(buffer, size, cut, timings_.idle_poll, &workerWake_);
      const std::string_view text = received == EthernetConnection::Received::kDatagram
                                        ? ReplyText(std::span(buffer).first(size))
                                        : std::string_view();
      if (text == kAliveReply) {
        ClearAwaitingReply();
      } else if (IsAcknowledgement(text) && CommandSentAndPending()) {
        // This is the pass after the command: the first conversion after it is stored.
        FinishReadingPass();
      } else if (received == EthernetConnection::Received::kNothing) {
        workerWake_.Reset();
      } else if (received == EthernetConnection::Received::kFailed) {
        WaitIdlePass(timings_.idle_poll);  // a failed socket must not make this loop spin
      }
      continue;
    }
    SetState(ManagerState::kReading);
    const auto received =
        connection_->ReceiveFromUnit(buffer, size, cut, timings_.idle_poll, &workerWake_);
    if (received == EthernetConnection::Received::kNothing) {
      workerWake_.Reset();
      continue;
    }
    if (received == EthernetConnection::Received::kFailed && !IsCommandPending()) {
      MarkContactLost();
      continue;
    }
    std::optional<ConversionPacket> packet;
    if (received == EthernetConnection::Received::kDatagram) {
      const auto datagram = std::span(buffer).first(size);
      const std::string_view text = ReplyText(datagram);
      if (text == kAliveReply) {
        ClearAwaitingReply();
      } else if (!IsAcknowledgement(text) && !cut && size == kConversionPacketSize) {
        // Datagrams of any other length are not conversion packets and are dropped.
        packet = DecodeConversionPacket(datagram);
      }
    }
    if (packet) {
      FinishReadingPass(packet->channel, packet->words);
    } else {
      FinishReadingPass();
    }
  }
  if (connection_) connection_->Send(kStopConversions);
  SetState(ManagerState::kStopped);
  return 1;
}

VornStatus OperationManagerIp::Stop() {
  OperationManager::Stop();  // ends the keep-alive and the worker (StopTransport)
  StopKeepAlive();           // when no worker ran
  if (connection_) {
    connection_->GiveUpLock();
    connection_->CloseSocket();
  }
  return VORN_OK;
}

VornStatus OperationManagerIp::SetParameter(int kind, std::uint8_t value) {
  std::array<std::uint8_t, 2> command{};
  std::span<const std::uint8_t> bytes;
  if (kind == kParameterMains || kind == kParameterConversion) {
    command = {static_cast<std::uint8_t>(kind == kParameterMains ? '0' : '1'), value};
    bytes = command;
  }
  return SendCommandBetweenSamples(kind, value, [&] {
    if (bytes.empty()) return true;
    return connection_ && connection_->Send(bytes);
  });
}

VornStatus OperationManagerIp::GetDriverVersion(std::uint16_t &major, std::uint16_t &minor) {
  major = 1;
  minor = 0;
  return VORN_OK;
}

void OperationManagerIp::GetHardwareVersion(float &version) {
  version = 0.0f;
}

VornStatus OperationManagerIp::ReadEeprom(EepromImage &image, bool &success) {
  success = false;
  if (!connection_) return VORN_COMMS_FAILED;
  // The keep-alive runs already; its "Alive" may come before the image.
  return connection_->ReadEeprom(image, success, [this] { ClearAwaitingReply(); });
}

VornStatus OperationManagerIp::WriteEeprom(const EepromImage &) {
  return VORN_NOT_AVAILABLE;
}

VornStatus OperationManagerIp::AttachTransport(EthernetConnection &, std::int16_t &) {
  return VORN_OK;
}

VornStatus OperationManagerIp::SetIpDetails(const std::int16_t *, const char *, std::uint16_t,
                                            const std::uint16_t *) {
  return VORN_NOT_AVAILABLE;
}

VornStatus OperationManagerIp::GetIpDetails(std::int16_t *enabled, char *address,
                                            std::uint16_t *length, std::uint16_t *port) {
  if (!connection_) return VORN_NOT_CONNECTED;
  if (!address || !length || !port) return VORN_NULL_ARGUMENT;
  const std::string &text = connection_->AddressText();
  if (text.size() + 1 <= *length) {
    std::memcpy(address, text.c_str(), text.size() + 1);
  } else if (*length > 0) {
    address[0] = 0;  // too small: never leave a stale text that reads like an address
  }
  *port = connection_->Port();
  if (enabled) *enabled = 1;
  return VORN_OK;
}

}  // namespace qm207
