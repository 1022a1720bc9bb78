// An operation manager without a transport, for fuzz targets that drive the real device
// object: conversions are handed to it the way the workers hand them over (one reading pass
// each), commands go nowhere.
#pragma once

#include <array>
#include <cstdint>

#include "device/operation_manager.h"

class DetachedManager final : public qm207::OperationManager {
 public:
  ~DetachedManager() override { Stop(); }

  int Run() override { return 1; }
  VornStatus SetParameter(int, std::uint8_t) override { return VORN_OK; }
  VornStatus GetDriverVersion(std::uint16_t &major, std::uint16_t &minor) override {
    major = 1;
    minor = 13;
    return VORN_OK;
  }
  void GetHardwareVersion(float &version) override { version = 1.0f; }
  VornStatus ReadEeprom(qm207::EepromImage &, bool &success) override {
    success = false;
    return VORN_COMMS_FAILED;
  }
  VornStatus WriteEeprom(const qm207::EepromImage &) override { return VORN_COMMS_FAILED; }
  VornStatus SetIpDetails(const std::int16_t *, const char *, std::uint16_t,
                          const std::uint16_t *) override {
    return VORN_NOT_AVAILABLE;
  }
  VornStatus GetIpDetails(std::int16_t *, char *, std::uint16_t *, std::uint16_t *) override {
    return VORN_NOT_AVAILABLE;
  }

  // One reading pass that received a conversion of channel 1..4, or (nullptr) anything else.
  void Deliver(int channel, const std::array<std::int32_t, 4> *words) {
    if (words)
      FinishReadingPass(channel, *words);
    else
      FinishReadingPass();
  }
};
