// Simulated USB units behind either back-end for tests of the USB protocol and the exports:
// the kernel-driver stand-in or the generic bus with the test libusb, scratch directories for
// device files and locks, the synthetic firmware image, and short download waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "UsbQm207.h"
#include "api/unit_registry.h"
#include "generic_usb_service.h"
#include "kernel_driver_stand_in.h"
#include "usb/firmware_download.h"
#include "usb/operation_manager_usb.h"
#include "usb/qm207_usb_behaviour.h"
#include "usb/win_usb_handle.h"
#include "usb_test_support.h"

namespace qm207::test {

using namespace std::chrono_literals;

enum class Backend { kKernelDriver, kLibusb };

inline std::string BackendName(const ::testing::TestParamInfo<Backend> &info) {
  return info.param == Backend::kKernelDriver ? "KernelDriver" : "Libusb";
}

// A unit configuration for tests: the same serial in the EEPROM and on USB, fast conversions
// and restarts.
inline sim::Qm207UsbUnitConfig UsbUnit(const std::string &serial) {
  sim::Qm207UsbUnitConfig config;
  config.usb.serial = serial;
  config.eeprom.serial = serial;
  config.conversion_interval = 20ms;
  config.restart_delay = 30ms;
  return config;
}

class UsbUnits : public ::testing::TestWithParam<Backend> {
 protected:
  static constexpr std::chrono::milliseconds kPipeTimeout{1000};

  UsbUnits()
      : driver_env_("QM207_DRIVER_DIR", dir_.Sub("driver")),
        bus_env_("QM207_SIM_USB_DIR", dir_.Sub("bus")),
        lock_env_("QM207_LOCK_DIR", dir_.Sub("locks")),
        libusb_env_("QM207_LIBUSB", QM207_TEST_LIBUSB),
        firmware_env_("QM207_FIRMWARE", QM207_TEST_FIRMWARE) {
    // Both back-ends give up on a silent pipe after the same time.
    WinUsbHandle::SetTransferLimit(kPipeTimeout);
    if (GetParam() == Backend::kKernelDriver) {
      driver_ = std::make_unique<sim::KernelDriverStandIn>(
          sim::KernelDriverStandIn::Options{dir_.Path() + "/driver", {}, kPipeTimeout});
    } else {
      bus_ = std::make_unique<sim::GenericUsbService>(
          sim::GenericUsbService::Options{dir_.Path() + "/bus", 1, kPipeTimeout});
    }
    SetFirmwareWaitLimits({3s, 3s, 5ms});
  }

  ~UsbUnits() override {
    for (std::int16_t handle : opened_) UsbQm207CloseUnit(handle);
    SetFirmwareWaitLimits({});
    WinUsbHandle::SetTransferLimit(WinUsbHandle::kDefaultTransferLimit);
    // The services go before the units they serve.
    driver_.reset();
    bus_.reset();
  }

  sim::SimulatedUsbQm207 &AddUnit(const sim::Qm207UsbUnitConfig &config) {
    units_.push_back(std::make_unique<sim::SimulatedUsbQm207>(config));
    const int number =
        driver_ ? driver_->Attach(units_.back()->unit()) : bus_->Attach(units_.back()->unit());
    EXPECT_GE(number, 0);
    return *units_.back();
  }
  sim::SimulatedUsbQm207 &AddUnit(const std::string &serial) { return AddUnit(UsbUnit(serial)); }

  // The handle of the n-th unit opened on this back-end (0-based) in a fresh process state.
  std::int16_t HandleOf(int n) const {
    return static_cast<std::int16_t>((GetParam() == Backend::kKernelDriver ? 0 : 0x3FFF) + n + 1);
  }

  VornStatus Open(std::int16_t &handle, const char *serial) {
    handle = -1;
    const VornStatus status = UsbQm207OpenUnit(&handle, serial);
    if (status == VORN_OK) opened_.push_back(handle);
    return status;
  }
  VornStatus Close(std::int16_t handle) {
    std::erase(opened_, handle);
    return UsbQm207CloseUnit(handle);
  }

  static OperationManagerUsb &Manager(std::int16_t handle) {
    auto entry = UnitRegistry::Instance().Find(handle);
    return dynamic_cast<OperationManagerUsb &>(entry->device->manager());
  }

  static std::string Info(std::int16_t handle, std::uint32_t code) {
    char text[64] = {};
    std::int16_t required = 0;
    if (UsbQm207GetUnitInfo(handle, text, sizeof text, &required, code) != VORN_OK) return "?";
    return text;
  }

  // GetValue until it gives something other than 37 (no sample yet), for at most `limit`.
  static VornStatus AwaitValue(std::int16_t handle, int channel, std::int32_t &value,
                               std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const VornStatus status = UsbQm207GetValue(handle, channel, &value, 0);
      if (status != VORN_NO_SAMPLES || std::chrono::steady_clock::now() > end) return status;
      std::this_thread::sleep_for(5ms);
    }
  }

  std::string Enumerate(uint32_t transports, uint32_t &length, uint32_t size = 256,
                        VornStatus *status = nullptr) {
    std::vector<char> text(size, 'x');
    length = size;
    const VornStatus result = UsbQm207Enumerate(text.data(), &length, transports);
    if (status) *status = result;
    return std::string(text.data(), ::strnlen(text.data(), size));
  }

  ScratchDir dir_;
  ScopedEnv driver_env_, bus_env_, lock_env_, libusb_env_, firmware_env_;
  std::vector<std::unique_ptr<sim::SimulatedUsbQm207>> units_;
  std::unique_ptr<sim::KernelDriverStandIn> driver_;
  std::unique_ptr<sim::GenericUsbService> bus_;
  std::vector<std::int16_t> opened_;
};

}  // namespace qm207::test
