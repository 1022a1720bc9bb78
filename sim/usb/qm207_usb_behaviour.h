// What a QM207 unit does on USB, played from the unit's side and plugged into a SimUsbUnit:
// its application firmware (release 1) and its boot loader (release 2) with the flash the
// boot loader writes.
//
// Application (commands on the command pipe, replies on the reply pipe):
//   0x01                    -> 8 bytes: the firmware version, then 4 bytes of zeros
//   0xC4 offset 0x00 0x40   -> 64 bytes of the EEPROM from offset (zeros past its end)
//   0xC3 offset n data      -> writes n bytes into the EEPROM (kept for the unit's life)
//   0xC1 mains              -> 1 byte
//   0xC0 mask               -> converts the channels of mask bits 0..3 (bits 4..7: gain) and
//                              sends one 20-byte packet per conversion on the data pipe
//   0xC5 flag a b c d port  -> network settings (port low byte first; flag 0 = enabled)
//   0xC7, 0xC8              -> enables, disables the network interface
//   0xC6                    -> 7 bytes: address, port high byte first, 0 when enabled
//   0x1F                    -> restarts into the boot loader
// Boot loader:
//   0x0B address(4, MSB first) n data(16) -> writes n bytes into flash; a write at the start
//                              of a page erases the page first, any other write can only
//                              clear bits (as flash does)
//   0x2B address(4) 0x00 0x40 -> 64 bytes of flash from address
//   0x2D                    -> 8 bytes
//   0x2C                    -> starts the application: the unit leaves the bus and comes back
//                              with release 1 running the new firmware (or with release 2 when
//                              the application area is blank)
// A restart leaves the bus for restart_delay; the EEPROM, the network settings and the flash
// survive it, conversions do not.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/channel_signal.h"
#include "common/eeprom_image.h"
#include "common/signal_source.h"
#include "sim_usb_unit.h"

namespace qm207::sim {

inline constexpr uint32_t kFlashBase = 0x08000000;
inline constexpr uint32_t kFlashSize = 64 * 1024;
inline constexpr uint32_t kFlashPageSize = 1024;
// Where the application starts; the boot loader below it is never written.
inline constexpr uint32_t kApplicationBase = 0x08003000;

using FirmwareVersion = std::array<uint8_t, 4>;
inline constexpr FirmwareVersion kCurrentFirmware{0x01, 0x01, 0x00, 0x00};

// Fault switches; all off by default. They may be changed while the unit runs.
struct UsbUnitFaults {
  bool bad_eeprom_checksum = false;  // the checksum word the unit sends is off by one
  bool short_eeprom_reply = false;   // the second half of the EEPROM comes 63 bytes long
  bool no_mains_reply = false;       // 0xC1 is obeyed but not answered
  bool no_version_reply = false;     // 0x01 is not answered
  // After this many valid conversion packets the unit sends no packets any more.
  std::optional<uint64_t> silent_after_packets;
  // After every valid packet, also send one whose records name two channels.
  bool mixed_channel_packets = false;
  // Instead of every valid packet, send its first 12 bytes.
  bool short_packets = false;
  // A flash read-back whose 64 bytes cover this address returns that byte inverted.
  std::optional<uint32_t> corrupt_flash_readback_at;
  // The boot loader ignores 0x0B writes (the flash keeps what it held).
  bool ignore_flash_writes = false;
};

struct UsbUnitNetwork {
  std::array<uint8_t, 4> address{192, 168, 1, 207};
  uint16_t port = 5000;
  bool enabled = true;
};

struct Qm207UsbUnitConfig {
  SimUsbUnitConfig usb;  // release 2 starts the unit in its boot loader
  EepromContents eeprom;
  // Replaces the EEPROM built from `eeprom` when given (any bytes, checksum as they are).
  std::optional<EepromImage> eeprom_image;
  std::array<ChannelSignal, 4> channels{};
  std::chrono::milliseconds conversion_interval{50};  // one packet per enabled channel each
  // What the application reports to 0x01 before any download, and after one.
  FirmwareVersion firmware_version = kCurrentFirmware;
  FirmwareVersion downloaded_version = kCurrentFirmware;
  // How long a restart keeps the unit off the bus.
  std::chrono::milliseconds restart_delay{100};
  UsbUnitNetwork network;
  UsbUnitFaults faults;
  uint64_t noise_seed = 1;
  // Conversion packets waiting on the data pipe at most; a unit whose host does not read
  // drops further conversions, as its FIFO would.
  size_t data_pipe_limit = 256;
};

// A snapshot of what the unit has seen and done.
struct UsbUnitObservations {
  std::vector<uint8_t> opcodes;        // every command's first byte, in order (bounded)
  std::vector<uint8_t> channel_masks;  // every 0xC0 byte obeyed
  std::vector<uint8_t> mains;          // every 0xC1 byte obeyed
  uint8_t current_mask = 0;
  uint64_t version_queries = 0;
  uint64_t eeprom_reads = 0;
  uint64_t eeprom_writes = 0;
  uint64_t packets_sent = 0;  // valid conversion packets
  uint64_t malformed_sent = 0;
  uint64_t dropped_conversions = 0;  // the data pipe was full
  uint64_t restarts_to_boot_loader = 0;
  uint64_t application_starts = 0;  // 0x2C
  uint64_t finishes = 0;            // 0x2D
  uint64_t flash_writes = 0;
  uint64_t flash_reads = 0;
  std::vector<uint32_t> page_erases;  // page start addresses, in order
  uint64_t unknown_commands = 0;
  bool silent = false;
  UsbUnitNetwork network;
  FirmwareVersion running_version{};
  uint16_t release = 0;
};

class Qm207UsbBehaviour : public UsbUnitBehaviour {
 public:
  // Starts the conversion thread; the unit must outlive the behaviour's Stop().
  Qm207UsbBehaviour(SimUsbUnit &unit, const Qm207UsbUnitConfig &config);
  ~Qm207UsbBehaviour() override;

  // Ends the conversion thread; afterwards the behaviour only answers commands.
  void Stop();

  void OnOut(SimUsbUnit &unit, uint8_t endpoint, std::span<const uint8_t> data) override;

  UsbUnitObservations Observations() const;
  bool WaitUntil(const std::function<bool(const UsbUnitObservations &)> &predicate,
                 std::chrono::milliseconds timeout) const;

  void SetFaults(const UsbUnitFaults &faults);
  UsbUnitFaults Faults() const;
  void SetChannel(int channel, const ChannelSignal &signal);  // channel 1..4
  EepromImage Eeprom() const;
  void SetEeprom(const EepromImage &image);
  std::vector<uint8_t> Flash(uint32_t address, size_t length) const;

 private:
  void Application(SimUsbUnit &unit, std::span<const uint8_t> command);
  void BootLoader(SimUsbUnit &unit, std::span<const uint8_t> command);
  void WriteFlashLocked(uint32_t address, std::span<const uint8_t> data);
  std::vector<uint8_t> ReadFlashLocked(uint32_t address, size_t length) const;
  bool ApplicationBlankLocked() const;
  uint32_t CalibrationLocked(int channel_index) const;
  UsbUnitObservations SnapshotLocked() const;
  void Restart(SimUsbUnit &unit, uint16_t release);
  void ConversionLoop();
  void ConvertLocked(std::chrono::steady_clock::time_point now);
  void Notify();

  SimUsbUnit &unit_;
  const Qm207UsbUnitConfig config_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  UsbUnitFaults faults_;
  EepromImage eeprom_{};
  std::vector<uint8_t> flash_;
  FirmwareVersion version_;
  std::array<SignalSource, 4> signals_;
  std::mt19937_64 random_;
  uint8_t sequence_ = 0;
  UsbUnitObservations observations_;
  std::chrono::steady_clock::time_point next_conversion_{};
  bool stopping_ = false;
  std::thread converter_;
};

// A unit with its behaviour plugged in, ready to attach to the kernel-driver stand-in or the
// generic USB service. Destruction stops the behaviour before the unit goes.
class SimulatedUsbQm207 {
 public:
  explicit SimulatedUsbQm207(const Qm207UsbUnitConfig &config = {});
  ~SimulatedUsbQm207();
  SimulatedUsbQm207(const SimulatedUsbQm207 &) = delete;
  SimulatedUsbQm207 &operator=(const SimulatedUsbQm207 &) = delete;

  const std::shared_ptr<SimUsbUnit> &unit() const { return unit_; }
  Qm207UsbBehaviour &behaviour() const { return *behaviour_; }

 private:
  std::shared_ptr<SimUsbUnit> unit_;
  std::shared_ptr<Qm207UsbBehaviour> behaviour_;
};

}  // namespace qm207::sim
