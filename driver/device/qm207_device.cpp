/*
 * Turns channel settings into conversion commands and stored raw words into readings for one unit.
 * Channels k and k+4 share record k; SetChannel updates a record and sends the whole mask, and
 * GetValue filters a channel's samples and converts them with its record and calibration.
 */
#include "device/qm207_device.h"

#include <vector>

#include "device/readings.h"

namespace qm207 {
namespace {

bool IsSingleEndedType(std::int32_t dataType) {
  // Only these two types make channels 5..8 readable in GetValue.
  return dataType == 7 || dataType == 8;
}

}  // namespace

std::uint8_t ChannelMask(const std::array<ChannelRecord, kChannelCount> &channels) {
  unsigned mask = 0;
  for (unsigned k = 0; k < kChannelCount; ++k) {
    if (channels[k].enabled) mask |= 1u << k;
    // Example: channel 1 on with type 3 and channel 2 on with type 2 set bits 0, 1 and 4, giving
    // mask 0x13; a type-0 record sets no bit.
    if (channels[k].dataType % 2 != 0) mask |= 1u << (k + 4);
  }
  return static_cast<std::uint8_t>(mask);
}

GenericLoggerDevice::GenericLoggerDevice(std::unique_ptr<OperationManager> manager)
    : manager_(std::move(manager)) {}

GenericLoggerDevice::~GenericLoggerDevice() {
  if (manager_) manager_->Stop();
}

VornStatus qm207Device::SetChannel(std::int32_t channel, std::int32_t dataType,
                                   std::int16_t wires) {
  if (channel < 1 || channel > 2 * kChannelCount) return VORN_BAD_CHANNEL;
  if (dataType == 0) {
    // Turning a channel off ignores the given wire count.
    wires = 4;
  } else if (wires < 2 || wires > 4) {
    return VORN_BAD_ARGUMENT;
  }
  const bool first = channel <= kChannelCount;
  ChannelRecord &stored = record_.channels[static_cast<std::size_t>((channel - 1) % kChannelCount)];
  // Channel 6 with type 7 and 3 wires writes record 2 as {7, on, not first, second, 3}.
  const ChannelRecord updated{dataType, dataType != 0, first, !first, wires};
  if (updated == stored) return VORN_OK;  // the unit keeps converting undisturbed
  // Raw words mean something else under another type, wiring or on/off state: the samples
  // kept so far must not be converted under the new record.
  if (updated.dataType != stored.dataType || updated.wires != stored.wires ||
      updated.enabled != stored.enabled) {
    manager_->DiscardSamplesWithNextCommand((channel - 1) % kChannelCount + 1);
  }
  // A change of only the input half still sends a command but keeps the samples.
  stored = updated;
  // A failed send shows as lost contact (7) at the next GetValue.
  manager_->SetParameter(kParameterConversion, ChannelMask(record_.channels));
  return VORN_OK;
}

VornStatus qm207Device::GetValue(std::int32_t channel, std::int32_t &value, bool filtered) {
  if (channel < 1 || channel > 2 * kChannelCount) return VORN_BAD_CHANNEL;
  const int k = (channel - 1) % kChannelCount + 1;
  const bool second = channel > kChannelCount;
  const ChannelRecord &record = record_.channels[static_cast<std::size_t>(k - 1)];
  // The checks run in this order: a bad channel is reported before lost contact, and lost contact
  // before a disabled channel.
  if (second && !IsSingleEndedType(record.dataType)) return VORN_BAD_CHANNEL;
  if (const VornStatus status = manager_->GetStatus(); status != VORN_OK) return status;
  if (!record.enabled) return VORN_NO_SAMPLES;

  std::vector<Sample> taken;
  taken.reserve(kSamplesPerChannel);
  if (const VornStatus status = manager_->TakeSamples(k, taken); status != VORN_OK) return status;
  const FilteredWords filteredWords = FilterSamples(taken, filtered);
  const ConversionSettings settings{record.dataType, second, record.wires,
                                    record_.eeprom.Calibration(k), resistanceMultiplier_};
  const std::optional<std::int32_t> converted = ConvertReading(settings, filteredWords.words);
  if (!converted) return VORN_NO_SAMPLES;
  value = *converted;
  // value is written only on these two codes; every earlier return leaves it untouched.
  return filteredWords.notNew ? VORN_VALUE_NOT_NEW : VORN_OK;
}

VornStatus qm207Device::AttachEthernetUnit(EthernetConnection &connection, const EepromImage &image,
                                           std::int16_t handle) {
  record_.eeprom = image;
  handle_ = handle;
  // The Ethernet manager keeps nothing here and leaves the handle as chosen.
  manager_->AttachTransport(connection, handle_);
  manager_->GetHardwareVersion(record_.hardwareVersion);
  return VORN_OK;
}

VornStatus qm207Device::AttachUsbUnit(std::unique_ptr<UsbDevice> &&device,
                                      const EepromImage &image) {
  record_.eeprom = image;
  if (const VornStatus status = manager_->AttachTransport(std::move(device), handle_);
      status != VORN_OK) {
    return status;
  }
  manager_->GetHardwareVersion(record_.hardwareVersion);
  return VORN_OK;
}

void qm207Device::ResetChannels() {
  // Records become type 0 with wires 0, which a later SetChannel of type 0 (forced to wires 4)
  // does not equal, so that call still sends a mask.
  record_.channels = {};
  record_.name = manager_->name();
}

void qm207Device::LoadDefaultEeprom() {
  record_.eeprom = EepromImage::Default();
}

}  // namespace qm207
