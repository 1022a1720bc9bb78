// The device object of one open unit: what the library knows about the unit, its channel
// table, and the operation manager it owns.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "UsbQm207.h"
#include "device/eeprom_image.h"
#include "device/operation_manager.h"

namespace qm207 {

struct ChannelRecord {
  std::int32_t dataType = 0;  // 0 = off, 1..8 (others are kept but give no value)
  bool enabled = false;       // dataType != 0
  bool firstInput = false;    // last written through channel 1..4
  bool secondInput = false;   // last written through channel 5..8
  std::int16_t wires = 0;     // 2, 3 or 4

  bool operator==(const ChannelRecord &) const = default;
};

struct UnitRecord {
  float hardwareVersion = 0.0f;  // from the manager's GetHardwareVersion
  std::string name;              // the manager's name, copied by ResetChannels
  EepromImage eeprom;
  std::array<ChannelRecord, kChannelCount> channels{};
};

using MacAddress = std::array<std::uint8_t, 6>;

// Mask byte sent with a conversion command: bit k-1 = channel k enabled, bit k+3 = channel
// k's data type is odd (the more sensitive input range).
std::uint8_t ChannelMask(const std::array<ChannelRecord, kChannelCount> &channels);

class GenericLoggerDevice {
 public:
  explicit GenericLoggerDevice(std::unique_ptr<OperationManager> manager);
  // Stops the manager, then destroys it.
  virtual ~GenericLoggerDevice();
  GenericLoggerDevice(const GenericLoggerDevice &) = delete;
  GenericLoggerDevice &operator=(const GenericLoggerDevice &) = delete;

  // Channel 1..8, data type, wire count → 0, 13 or 16.
  virtual VornStatus SetChannel(std::int32_t channel, std::int32_t dataType,
                                std::int16_t wires) = 0;
  // Channel 1..8 → 0 or 280 with value written; 16, 37 or the manager's status without.
  virtual VornStatus GetValue(std::int32_t channel, std::int32_t &value, bool filtered) = 0;
  // The manager already holds the connection; this copies the image, stores the handle
  // and takes the hardware version.
  virtual VornStatus AttachEthernetUnit(EthernetConnection &connection, const EepromImage &image,
                                        std::int16_t handle) = 0;
  // The manager takes the device and gives the handle (unit number + 1).
  virtual VornStatus AttachUsbUnit(std::unique_ptr<UsbDevice> &&device,
                                   const EepromImage &image) = 0;
  // Clears the four channel records and copies the manager's name. Sends nothing.
  virtual void ResetChannels() = 0;
  virtual void LoadDefaultEeprom() = 0;

  std::int16_t handle() const { return handle_; }
  OperationManager &manager() { return *manager_; }
  const OperationManager &manager() const { return *manager_; }
  const UnitRecord &unitRecord() const { return record_; }
  const MacAddress &mac() const { return mac_; }
  void SetMac(const MacAddress &mac) { mac_ = mac; }
  std::int32_t resistanceMultiplier() const { return resistanceMultiplier_; }

 protected:
  std::int16_t handle_ = 0;
  std::int32_t resistanceMultiplier_ = 1;
  std::unique_ptr<OperationManager> manager_;
  UnitRecord record_;
  MacAddress mac_{};
};

class qm207Device : public GenericLoggerDevice {
 public:
  using GenericLoggerDevice::GenericLoggerDevice;

  VornStatus SetChannel(std::int32_t channel, std::int32_t dataType, std::int16_t wires) override;
  VornStatus GetValue(std::int32_t channel, std::int32_t &value, bool filtered) override;
  VornStatus AttachEthernetUnit(EthernetConnection &connection, const EepromImage &image,
                                std::int16_t handle) override;
  VornStatus AttachUsbUnit(std::unique_ptr<UsbDevice> &&device, const EepromImage &image) override;
  void ResetChannels() override;
  void LoadDefaultEeprom() override;
};

}  // namespace qm207
