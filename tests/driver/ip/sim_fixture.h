// Simulated units on loopback for tests of the library's exports: units on 127.0.0.x sharing
// one discovery port that the system chose, discovery pointed at them through the overrides,
// the transport's waits shortened, and bounded polling of GetValue.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "UsbQm207.h"
#include "ethernet/simulated_ethernet_unit.h"
#include "fake_peer.h"

namespace qm207::test {

using namespace std::chrono_literals;

inline sim::EthernetUnitConfig SimConfig(const std::string &address, const std::string &serial) {
  sim::EthernetUnitConfig config;
  config.address = address;
  config.command_port = 0;
  config.discovery_port = 0;
  config.broadcast_addresses = {"127.255.255.255"};
  // Every host sees a held lock, the holder too: a unit this process has open is not found
  // again, so "first free" means what it says.
  config.announce_lock_to_holder = true;
  config.eeprom.serial = serial;
  config.conversion_interval = 10ms;
  return config;
}

class SimulatedUnits : public ::testing::Test {
 protected:
  // Starts a unit; units after the first share the first one's discovery port.
  sim::SimulatedEthernetUnit &AddUnit(sim::EthernetUnitConfig config) {
    if (!units_.empty()) config.discovery_port = units_.front()->discovery_port();
    units_.push_back(std::make_unique<sim::SimulatedEthernetUnit>(config));
    if (!discovery_) discovery_.emplace(units_.front()->discovery_port());
    return *units_.back();
  }
  sim::SimulatedEthernetUnit &AddUnit(const std::string &address, const std::string &serial) {
    return AddUnit(SimConfig(address, serial));
  }

  void TearDown() override {
    for (std::int16_t handle : opened_) UsbQm207CloseUnit(handle);
  }

  // Opens and remembers the handle for TearDown; returns the status.
  VornStatus Open(std::int16_t &handle, const char *serial, const char *address) {
    handle = -1;
    const VornStatus status = UsbQm207OpenUnitViaIp(&handle, serial, address);
    if (status == VORN_OK) opened_.push_back(handle);
    return status;
  }
  VornStatus Close(std::int16_t handle) {
    std::erase(opened_, handle);
    return UsbQm207CloseUnit(handle);
  }

  // GetValue until it gives something other than 37 (no sample yet), for at most `limit`.
  static VornStatus AwaitValue(std::int16_t handle, int channel, std::int32_t &value,
                               bool filtered = false, std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const VornStatus status = UsbQm207GetValue(handle, channel, &value, filtered ? 1 : 0);
      if (status != VORN_NO_SAMPLES || std::chrono::steady_clock::now() > end) return status;
      std::this_thread::sleep_for(5ms);
    }
  }
  // GetValue until its status is `wanted`, for at most `limit`.
  static bool AwaitStatus(std::int16_t handle, int channel, VornStatus wanted,
                          std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::int32_t value = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (UsbQm207GetValue(handle, channel, &value, 0) == wanted) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // GetValue wrote a value.
  static bool Delivered(VornStatus status) {
    return status == VORN_OK || status == VORN_VALUE_NOT_NEW;
  }

  static std::string Info(std::int16_t handle, std::uint32_t code) {
    char text[64] = {};
    std::int16_t required = 0;
    if (UsbQm207GetUnitInfo(handle, text, sizeof text, &required, code) != VORN_OK) return "?";
    return text;
  }

  std::vector<std::unique_ptr<sim::SimulatedEthernetUnit>> units_;
  std::optional<LoopbackDiscovery> discovery_;
  std::vector<std::int16_t> opened_;
};

}  // namespace qm207::test
