// Fuzz target for the kernel-driver stand-in's reply frames and what the library makes of
// them: a device file is a real Unix-domain connection whose driver side has the input's
// reply bytes queued and then ends, and the library's device file, endpoints and USB
// commands run requests through it (raw requests, the firmware version check, the EEPROM
// read, conversion packets from the data pipe, isochronous reads). Any reply stream must
// leave every count within its buffer and the stream either in step or closed.
//
// Input: the number of steps and the steps (1 byte each), the data pipe's packet and
// transfer sizes (2 bytes each), then the reply stream.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/conversion_packet.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "usb/kernel_driver_handle.h"
#include "usb/kernel_driver_protocol.h"
#include "usb/usb_commands.h"
#include "usb/vorn_endpoints.h"

namespace {

namespace kd = qm207::kernel_driver;
using qm207::EndpointSlot;
using qm207::PipeInfo;

// The driver side: a listening socket in a folder of its own, which is also the driver
// directory, so a request sent through a numbered device file finds none and fails at once.
class DriverSide {
 public:
  DriverSide() {
    char folder[] = "/tmp/qm207-fuzz-XXXXXX";
    Require(mkdtemp(folder) != nullptr, "no temporary folder");
    setenv("QM207_DRIVER_DIR", folder, 1);
    path_ = std::string(folder) + "/device";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Require(listener_ >= 0 &&
                bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                listen(listener_, 4) == 0,
            "no listening socket");
  }
  const std::string &Path() const { return path_; }

  // The connection the library just made; its replies queued, then its end of sending.
  int Accept(std::span<const std::uint8_t> replies) const {
    pollfd ready{listener_, POLLIN, 0};
    Require(poll(&ready, 1, 5000) == 1, "no connection to accept");
    const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    Require(peer >= 0, "accept failed");
    for (std::size_t done = 0; done < replies.size();) {
      const ssize_t sent = send(peer, replies.data() + done, replies.size() - done, MSG_NOSIGNAL);
      Require(sent > 0, "the replies do not fit the socket");
      done += static_cast<std::size_t>(sent);
    }
    shutdown(peer, SHUT_WR);
    fcntl(peer, F_SETFL, O_NONBLOCK);
    return peer;
  }

 private:
  std::string path_;
  int listener_ = -1;
};

// Reads away the requests that arrived, so that the library's sends never wait for room.
void DrainRequests(int peer) {
  std::uint8_t buffer[65536];
  while (recv(peer, buffer, sizeof buffer, 0) > 0) {
  }
}

// A unit whose endpoints are the kernel-driver back-end's own, on one device file.
class FuzzUsbDevice final : public qm207::UsbDevice {
 public:
  FuzzUsbDevice(std::shared_ptr<qm207::KernelDriverHandle> handle,
                const std::vector<PipeInfo> &pipes) {
    // A number without a device file: resets through the device path fail at once.
    unit_number_ = 63;
    AssignSlots(
        pipes, true,
        [&handle](const PipeInfo &pipe, std::uint32_t index) -> std::unique_ptr<qm207::Endpoint> {
          if (pipe.type == qm207::kPipeIsochronous)
            return std::make_unique<qm207::VornIsocEndpoint>(handle, pipe, index);
          return std::make_unique<qm207::VornBulkOrInterruptEndpoint>(handle, pipe, index);
        });
  }
  int CountUnits(int) override { return 1; }
  std::uint16_t FirstUnitNumber() const override { return 0; }
  std::uint16_t UnitNumberEnd() const override { return 64; }
  bool OpenUnitNumber(std::uint16_t) override { return false; }
  void Close() override {}
  bool IsOpen() const override { return true; }
  Backend BackendKind() const override { return Backend::kKernelDriver; }
  std::string DevicePath() override { return {}; }
  qm207::DriverVersionRecord ReadDriverVersion() override { return {}; }
  std::optional<qm207::DriverVersionRecord> QueryDriverVersion() override { return std::nullopt; }
  bool SelectConfiguration(std::uint8_t) override { return false; }
  std::uint32_t PipeCount() override { return 0; }
  std::uint32_t PipeCountOfUnit(std::uint16_t) override { return 0; }
  bool VendorTransfer(std::uint32_t, std::uint16_t, std::span<const std::uint8_t>, bool) override {
    return false;
  }
};

constexpr std::array<std::uint32_t, 8> kCodes = {
    kd::kGetDeviceDescriptor, kd::kGetDriverVersion,        kd::kGetInterfaceInfo,
    kd::kIsocQueryValue,      kd::kBulkOrInterruptTransfer, kd::kTransferWithFlag,
    kd::kResetPipe,           kd::kVendorWriteBlock};

void RawRequest(qm207::KernelDriverHandle &handle, std::uint8_t choice) {
  std::vector<std::uint8_t> output(choice % 3 == 0 ? 0 : std::size_t{choice} * 2);
  const std::uint8_t input[4] = {choice, 0, 0, 0};
  std::uint32_t returned = 0x5A5A5A5A;
  const bool ok = handle.Control(kCodes[choice % kCodes.size()], input, output, &returned);
  if (!ok) Require(returned == 0, "a count reported with a failure");
  // A reply cannot carry more than the buffer, so a larger count would pass stale bytes off.
  if (ok) Require(returned <= output.size(), "a count beyond the bytes the reply carried");
}

void Step(std::uint8_t step, FuzzUsbDevice &device, qm207::KernelDriverHandle &handle) {
  std::array<std::uint8_t, 256> buffer{};
  const std::size_t asked = 1 + (step >> 3) * 8;
  switch (step % 8) {
    case 0:
      RawRequest(handle, step);
      break;
    case 1:
      (void)qm207::usb::CheckFirmwareVersion(device);
      break;
    case 2: {
      qm207::EepromImage image;
      if (qm207::usb::ReadEepromImage(device, image) == VORN_OK)
        Require(image.ChecksumValid(), "an image taken with a failing checksum");
      break;
    }
    case 3: {
      // As the USB worker reads a conversion.
      std::array<std::uint8_t, qm207::kConversionPacketSize> packet{};
      const std::size_t moved = device.DataPipe()->Transfer(packet);
      Require(moved <= packet.size(), "more moved than asked");
      if (moved == packet.size()) (void)qm207::DecodeConversionPacket(packet);
      break;
    }
    case 4: {
      auto *isoc = device.Slot(EndpointSlot::kIsocIn);
      try {
        Require(isoc->Transfer(std::span(buffer).first(asked)) <= asked, "more moved than asked");
      } catch (const qm207::FailureText &) {
        // A packet longer than asked for: the read's own failure.
      }
      break;
    }
    case 5:
      (void)static_cast<qm207::IsocEndpoint *>(device.Slot(EndpointSlot::kIsocIn))->QueryValue();
      break;
    case 6:
      Require(qm207::usb::ReadReply(device, std::span(buffer).first(asked)) <= asked,
              "more moved than asked");
      break;
    default: {
      auto *pipe = device.DataPipe();
      Require(pipe->TransferWithFlag(std::span(buffer).first(asked), 2.0f) <= asked,
              "more moved than asked");
      (void)pipe->DriverRequestPair(step);
      (void)pipe->ResetPipe(qm207::kOwnHandle);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const DriverSide driver;
  FuzzInput input(data, size);
  const auto steps = input.Take(1 + input.Byte() % 16);
  PipeInfo dataPipe{input.U16(), 0x82, 0, qm207::kPipeBulk, 0, input.U16(), 0};
  const std::vector<PipeInfo> pipes = {{64, 0x01, 0, qm207::kPipeBulk, 0, 4096, 0},
                                       {64, 0x81, 0, qm207::kPipeBulk, 0, 4096, 0},
                                       dataPipe,
                                       {100, 0x83, 1, qm207::kPipeIsochronous, 0, 40000, 0}};
  const auto replies = input.Rest();
  if (replies.size() > 65536) return 0;  // more than the socket holds queued

  auto handle = std::make_shared<qm207::KernelDriverHandle>();
  Require(handle->Open(driver.Path()), "the device file does not open");
  const int peer = driver.Accept(replies);
  {
    FuzzUsbDevice device(handle, pipes);
    Require(device.CommandPipe() && device.ReplyPipe() && device.DataPipe() &&
                device.Slot(EndpointSlot::kIsocIn),
            "a pipe without its slot");
    for (const std::uint8_t step : steps) {
      Step(step, device, *handle);
      DrainRequests(peer);
    }
  }
  handle->Close();
  close(peer);
  return 0;
}
