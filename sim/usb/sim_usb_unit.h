// A simulated QM207 unit as it looks on USB: its descriptors, its one interface with the pipes
// of a real unit, byte queues behind the pipes, and a switch to leave the bus and come back.
//
// The unit itself does not interpret what the host writes: a UsbUnitBehaviour plugged into it
// does (the measurement protocol and the boot loader plug in here). Without one, the unit
// echoes every OUT transfer on its reply pipe, which is enough to test the host's access layers.
//
// The host side (the kernel-driver stand-in, the generic USB service for the test libusb)
// calls the host operations from its connection threads; they may run concurrently. A read
// waits until data arrives, its time runs out, the pipe is aborted or the unit leaves the bus.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace qm207::sim {

inline constexpr uint16_t kUsbVendor = 0x1E7B;
inline constexpr uint16_t kUsbProduct = 0x1011;
inline constexpr uint16_t kReleaseApplication = 1;
inline constexpr uint16_t kReleaseBootLoader = 2;
// The serial string the boot loader presents, whatever the unit's own serial.
inline constexpr const char *kBootLoaderSerial = "000000000001";

// USB transfer types as in an endpoint descriptor's attributes.
enum class PipeType : uint8_t { isochronous = 1, bulk = 2, interrupt = 3 };

struct SimPipe {
  uint8_t address = 0;  // top bit set: IN (unit to host)
  PipeType type = PipeType::bulk;
  uint16_t max_packet = 64;
  uint8_t interval = 0;
  uint32_t max_transfer = 4096;  // what the kernel driver reports as the pipe's transfer limit
  bool IsIn() const { return (address & 0x80) != 0; }
};

inline constexpr uint8_t kCommandPipe = 0x01;  // bulk OUT: commands
inline constexpr uint8_t kReplyPipe = 0x81;    // bulk IN: command replies
inline constexpr uint8_t kDataPipe = 0x82;     // bulk IN: conversion packets
inline constexpr uint8_t kIsocPipe = 0x83;     // isochronous IN (only when asked for)

// Command, reply and data pipes of a full-speed unit; with_isochronous adds an isochronous IN
// pipe after them.
std::vector<SimPipe> StandardPipes(bool with_isochronous = false);

struct SimUsbUnitConfig {
  uint16_t vendor = kUsbVendor;
  uint16_t product = kUsbProduct;
  uint16_t release = kReleaseApplication;
  std::string serial = "SIM0000001";  // the USB serial string while the application runs
  std::string manufacturer = "Vorn";
  std::string product_name = "QM-207";
  std::vector<SimPipe> pipes = StandardPipes();
  uint8_t num_configurations = 1;
  uint8_t num_alternate_settings = 1;  // every alternate setting carries the same pipes
};

// A standard USB setup packet.
struct SetupPacket {
  uint8_t request_type = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;
  bool IsIn() const { return (request_type & 0x80) != 0; }
};

class SimUsbUnit;

// What the unit does with the bytes the host sends. Called on the host's connection threads
// without any lock of the unit held, so it may queue replies or re-enumerate the unit.
class UsbUnitBehaviour {
 public:
  virtual ~UsbUnitBehaviour() = default;
  // One OUT transfer request as the host sent it (a long command arrives in pieces when the
  // host splits it).
  virtual void OnOut(SimUsbUnit &unit, uint8_t endpoint, std::span<const uint8_t> data) = 0;
  // A vendor request from host to unit; false stalls it. The default accepts everything (the
  // unit records vendor writes in any case).
  virtual bool OnVendorOut(SimUsbUnit &unit, const SetupPacket &setup,
                           std::span<const uint8_t> data);
};

// Queues every OUT transfer, unchanged, as one message on the first bulk IN pipe.
class EchoBehaviour : public UsbUnitBehaviour {
 public:
  void OnOut(SimUsbUnit &unit, uint8_t endpoint, std::span<const uint8_t> data) override;
};

// One operation the host asked of the unit, for tests to look at.
struct TransferRecord {
  enum class Kind { out, in, control, reset, abort, iso_start, iso_stop, iso_read };
  Kind kind = Kind::out;
  uint8_t endpoint = 0;
  size_t requested = 0;
  size_t moved = 0;
  bool ok = false;
};

// How many operations of one kind on one endpoint a transfer log holds.
inline size_t CountTransfers(const std::vector<TransferRecord> &log, TransferRecord::Kind kind,
                             uint8_t endpoint) {
  size_t n = 0;
  for (const auto &record : log) n += record.kind == kind && record.endpoint == endpoint;
  return n;
}

class SimUsbUnit {
 public:
  explicit SimUsbUnit(SimUsbUnitConfig config = {});
  ~SimUsbUnit();
  SimUsbUnit(const SimUsbUnit &) = delete;
  SimUsbUnit &operator=(const SimUsbUnit &) = delete;

  // ---- what the unit presents ----
  std::array<uint8_t, 18> DeviceDescriptor() const;
  // The whole configuration descriptor (configuration, interface per alternate setting,
  // endpoints) of configuration index; nullopt for a configuration the unit lacks.
  std::optional<std::vector<uint8_t>> ConfigurationDescriptor(uint8_t index = 0) const;
  // String descriptor index (0 = language list; 1 manufacturer, 2 product, 3 serial).
  std::optional<std::vector<uint8_t>> StringDescriptor(uint8_t index) const;
  std::vector<SimPipe> Pipes() const;
  std::optional<SimPipe> Pipe(uint8_t address) const;
  uint16_t Release() const;
  std::string SerialString() const;  // the boot loader's while it runs
  const SimUsbUnitConfig &Config() const { return config_; }

  // ---- presence on the bus ----
  bool Present() const;
  // Counts arrivals on the bus; a host connection made in an earlier one is dead.
  uint64_t Generation() const;
  // Leaves the bus now (pending host operations fail) and, when come_back is given, returns
  // after that delay, with a new release number when one is given.
  void Reenumerate(std::optional<std::chrono::milliseconds> come_back,
                   std::optional<uint16_t> new_release = std::nullopt);
  void Arrive(std::optional<uint16_t> new_release = std::nullopt);
  // Called with true when the unit arrives, false when it leaves. Servers listen here.
  using PresenceListener = std::function<void(bool present)>;
  void SetPresenceListener(PresenceListener listener);

  // ---- host operations (generation: the unit generation the host's connection saw) ----
  struct ReadResult {
    bool ok = false;
    std::vector<uint8_t> data;
  };
  // Control transfer: standard GET_DESCRIPTOR, SET_CONFIGURATION, SET_INTERFACE,
  // CLEAR_FEATURE(ENDPOINT_HALT) and vendor requests. out_data for host-to-unit requests.
  ReadResult Control(uint64_t generation, const SetupPacket &setup,
                     std::span<const uint8_t> out_data);
  // Bulk or interrupt transfers. A read returns at most max bytes of the next message (a
  // message longer than that keeps its rest for the next read); an empty message is a
  // zero-length packet.
  bool Write(uint64_t generation, uint8_t endpoint, std::span<const uint8_t> data);
  ReadResult Read(uint64_t generation, uint8_t endpoint, size_t max,
                  std::chrono::milliseconds timeout);
  bool ResetPipe(uint64_t generation, uint8_t endpoint);
  // Ends every read waiting on the pipe with failure.
  bool AbortPipe(uint64_t generation, uint8_t endpoint);
  // Isochronous streaming: start, stop, and take up to max_packets queued packets.
  bool StartIsoStream(uint64_t generation, uint8_t endpoint);
  bool StopIsoStream(uint64_t generation, uint8_t endpoint);
  std::optional<std::vector<std::vector<uint8_t>>> ReadIsoPackets(uint64_t generation,
                                                                  uint8_t endpoint,
                                                                  size_t max_packets);
  bool IsoStreaming(uint8_t endpoint) const;
  // Ends every read waiting on any pipe with failure (the host side is shutting down).
  void CancelPending();
  uint8_t AlternateSetting() const;

  // ---- the unit's side ----
  void SetBehaviour(std::shared_ptr<UsbUnitBehaviour> behaviour);
  // Queues one message on an IN pipe (an empty one is a zero-length packet).
  void QueueIn(uint8_t endpoint, std::vector<uint8_t> message);
  void QueueIsoPacket(uint8_t endpoint, std::vector<uint8_t> packet);
  size_t QueuedMessages(uint8_t endpoint) const;
  // Vendor writes the host made: setup value and data, oldest first.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> VendorWrites() const;

  std::vector<TransferRecord> TransferLog() const;
  void ClearTransferLog();

 private:
  struct PipeState {
    std::deque<std::vector<uint8_t>> messages;
    uint64_t abort_count = 0;
    bool streaming = false;
  };
  bool LiveLocked(uint64_t generation) const { return present_ && generation == generation_; }
  void LogLocked(TransferRecord::Kind kind, uint8_t endpoint, size_t requested, size_t moved,
                 bool ok);
  PipeState *PipeLocked(uint8_t endpoint);
  void NotifyPresence(bool present);

  const SimUsbUnitConfig config_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool present_ = true;
  uint64_t generation_ = 1;
  uint16_t release_;
  uint8_t alternate_setting_ = 0;
  std::map<uint8_t, PipeState> pipes_;
  std::shared_ptr<UsbUnitBehaviour> behaviour_;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> vendor_writes_;
  // The newest kTransferLogLimit operations; a unit that converts for hours must not grow.
  static constexpr size_t kTransferLogLimit = 4096;
  std::deque<TransferRecord> log_;

  std::mutex listener_mutex_;  // held while a listener runs, so it never runs after reset
  PresenceListener listener_;

  // The delayed return of Reenumerate.
  std::mutex return_mutex_;
  std::condition_variable return_wake_;
  bool closing_ = false;
  std::thread return_thread_;
};

}  // namespace qm207::sim
