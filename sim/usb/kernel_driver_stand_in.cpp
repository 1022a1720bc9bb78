/*
 * Answers the kernel driver's control codes for one attached unit from the unit model, so code
 * written against the driver contract runs without hardware. Handle snapshots the unit's pipes
 * once per request. Codes that act on a pipe take a u32 pipe index at the start of the input and
 * look it up in that snapshot, in the same order that kGetInterfaceInfo reports. The driver
 * version and its fault switch are shared with test threads and are read under mutex_. IN
 * transfers wait at most options_.transfer_timeout for data.
 */
#include "kernel_driver_stand_in.h"

#include <algorithm>

#include "sim_bytes.h"
#include "usb/kernel_driver_protocol.h"

namespace qm207::sim {

namespace kd = qm207::kernel_driver;

namespace {

// Reply length when the caller's buffer is at least this large and all pipe records fit within it.
constexpr size_t kInterfaceInfoSize = 356;
constexpr size_t kPipeRecordSize = 20;
// Pipe records follow a 16-byte interface header, 20 bytes each.
constexpr size_t kPipeRecordsAt = 16;
constexpr size_t kIsoDescriptorSize = 12;

// A failed reply: success is false and bytes_returned is zero.
FrameReply Fail() {
  return {};
}
FrameReply Done(uint32_t bytes_returned = 0, std::vector<uint8_t> output = {}) {
  return {true, bytes_returned, std::move(output)};
}

}  // namespace

KernelDriverStandIn::KernelDriverStandIn(Options options)
    : UnitHost(options.directory, 0, kd::kMaxUnits), options_(std::move(options)) {}

KernelDriverStandIn::~KernelDriverStandIn() {
  StopServing();
}

std::string KernelDriverStandIn::SocketName(int number) const {
  return kd::kDeviceFilePrefix + std::to_string(number);
}

void KernelDriverStandIn::SetDriverVersion(DriverVersion version) {
  std::lock_guard lock(mutex_);
  options_.version = version;
}

void KernelDriverStandIn::SetVersionRequestsFail(bool fail) {
  std::lock_guard lock(mutex_);
  version_requests_fail_ = fail;
}

FrameReply KernelDriverStandIn::Handle(Attachment &attachment, uint64_t generation,
                                       const FrameRequest &request) {
  SimUsbUnit &unit = *attachment.unit;
  // Copied once so that pipe indices and records stay consistent for the whole request.
  const std::vector<SimPipe> pipes = unit.Pipes();
  // Most requests name a pipe by its index in the interface information.
  auto pipe_at = [&](size_t at) -> const SimPipe * {
    const uint32_t index = LoadU32(request.input, at);
    // An index past the end of the pipe list gives null, which each caller turns into a failed
    // reply.
    return request.input.size() >= at + 4 && index < pipes.size() ? &pipes[index] : nullptr;
  };

  switch (request.code) {
    case kd::kGetDeviceDescriptor: {
      if (request.output_size < 18) return Fail();
      const auto descriptor = unit.DeviceDescriptor();
      // Always 18 bytes, the fixed length of a USB device descriptor.
      return Done(18, {descriptor.begin(), descriptor.end()});
    }
    case kd::kGetDriverVersion: {
      if (request.output_size < 6) return Fail();
      DriverVersion version;
      {
        std::lock_guard lock(mutex_);
        // The fault switch is read under the same lock as the version, so a request sees one
        // consistent setting.
        if (version_requests_fail_) return Fail();
        version = options_.version;
      }
      std::vector<uint8_t> out;
      StoreU16(out, 0, version.major);
      StoreU16(out, 2, version.minor);
      StoreU16(out, 4, version.build);
      // Six bytes: major, minor and build as u16 values at offsets 0, 2 and 4.
      return Done(6, out);
    }
    case kd::kSelectConfiguration: {
      if (request.input.size() < 2) return Fail();
      const uint16_t index = LoadU16(request.input, 0);
      // The configuration must exist; indices above 255 are clamped to 255, but only for this
      // lookup.
      if (!unit.ConfigurationDescriptor(static_cast<uint8_t>(std::min<uint16_t>(index, 255))))
        return Fail();
      // A standard SET_CONFIGURATION with value index + 1, so index 0 selects configuration value
      // 1.
      SetupPacket setup{0x00, 9, static_cast<uint16_t>(index + 1), 0, 0};
      if (!unit.Control(generation, setup, {}).ok) return Fail();
      std::lock_guard lock(mutex_);
      // Recorded only after the unit has accepted the request.
      attachment.configuration = index;
      return Done();
    }
    case kd::kGetInterfaceInfo: {
      // For example, 2 pipes need 16 + 2 × 20 = 56 bytes. A 400-byte buffer then gets a 356-byte
      // reply with the rest zero; bytes_returned is 356 while the length field says 56.
      const size_t needed = kPipeRecordsAt + kPipeRecordSize * pipes.size();
      if (request.output_size < needed) return Fail();
      std::vector<uint8_t> out(
          std::max(needed, std::min<size_t>(request.output_size, kInterfaceInfoSize)));
      StoreU16(out, 0, static_cast<uint16_t>(needed));
      out[2] = 0;                        // interface number
      out[3] = unit.AlternateSetting();  // alternate setting
      out[4] = 0xFF;                     // vendor-specific class
      StoreU32(out, 8, 0x1000);          // interface handle
      StoreU32(out, 12, static_cast<uint32_t>(pipes.size()));
      for (size_t i = 0; i < pipes.size(); ++i) {
        const size_t at = kPipeRecordsAt + kPipeRecordSize * i;
        StoreU16(out, at, pipes[i].max_packet);
        out[at + 2] = pipes[i].address;
        out[at + 3] = pipes[i].interval;
        StoreU32(out, at + 4, static_cast<uint32_t>(pipes[i].type));
        StoreU32(out, at + 8, 0x2000 + static_cast<uint32_t>(i));  // pipe handle
        StoreU32(out, at + 12, pipes[i].max_transfer);
        StoreU32(out, at + 16, 0);  // pipe flags
      }
      return Done(static_cast<uint32_t>(out.size()), out);
    }
    case kd::kVendorWriteByte: {
      if (request.input.size() < 10) return Fail();
      // Input layout: request at byte 0, value at byte 2, index at byte 4 and the single data byte
      // at byte 9. 0x40 is a host-to-unit vendor request addressed to the device.
      const SetupPacket setup{0x40, request.input[0], LoadU16(request.input, 2),
                              LoadU16(request.input, 4), 1};
      const uint8_t data = request.input[9];
      return unit.Control(generation, setup, {&data, 1}).ok ? Done() : Fail();
    }
    case kd::kVendorWriteBlock: {
      if (request.input.size() < 2) return Fail();
      // The data come from the caller's buffer, request.output with output_size bytes, rather than
      // from the input. The length is capped at 0xFFFF, the most wLength can hold.
      const SetupPacket setup{
          0x40, 0xA0, LoadU16(request.input, 0), 0,
          static_cast<uint16_t>(std::min<uint32_t>(request.output_size, 0xFFFF))};
      // request.output holds output_size bytes, so a length of at most output_size stays inside
      // it.
      std::span<const uint8_t> data(request.output.data(), setup.length);
      return unit.Control(generation, setup, data).ok ? Done(setup.length) : Fail();
    }
    case kd::kBulkOrInterruptTransfer:
    case kd::kTransferWithFlag: {
      const SimPipe *pipe = pipe_at(0);
      if (!pipe || request.input.size() < 8 || pipe->type == PipeType::isochronous) return Fail();
      if (!pipe->IsIn()) {
        // OUT data is the caller's buffer, not the input, and success reports the buffer's full
        // size.
        if (!unit.Write(generation, pipe->address, request.output)) return Fail();
        return Done(request.output_size);
      }
      auto read =
          unit.Read(generation, pipe->address, request.output_size, options_.transfer_timeout);
      if (!read.ok) return Fail();
      const auto count = static_cast<uint32_t>(read.data.size());
      return Done(count, std::move(read.data));
    }
    case kd::kResetPipe: {
      const SimPipe *pipe = pipe_at(0);
      return pipe && unit.ResetPipe(generation, pipe->address) ? Done() : Fail();
    }
    case kd::kAbortPipe: {
      const SimPipe *pipe = pipe_at(0);
      return pipe && unit.AbortPipe(generation, pipe->address) ? Done() : Fail();
    }
    case kd::kPipeRequest:
    case kd::kPipeRequestSecond:
    case kd::kPipeRequestExtra:
      // Accepted with no effect on the unit, provided at least a pipe index is present.
      return request.input.size() >= 4 ? Done() : Fail();
    case kd::kIsocStartStream: {
      const SimPipe *pipe = pipe_at(0);
      // Starting a stream needs 20 input bytes, although only the pipe index is read.
      if (!pipe || request.input.size() < 20) return Fail();
      return unit.StartIsoStream(generation, pipe->address) ? Done() : Fail();
    }
    case kd::kIsocStopStream: {
      const SimPipe *pipe = pipe_at(0);
      return pipe && unit.StopIsoStream(generation, pipe->address) ? Done() : Fail();
    }
    case kd::kIsocQueryValue: {
      // Replies with one u32: the sum of messages queued on all isochronous pipes.
      if (request.output_size < 4) return Fail();
      uint32_t queued = 0;
      for (const SimPipe &pipe : pipes)
        if (pipe.type == PipeType::isochronous)
          queued += static_cast<uint32_t>(unit.QueuedMessages(pipe.address));
      std::vector<uint8_t> out;
      StoreU32(out, 0, queued);
      return Done(4, out);
    }
    case kd::kIsocReadStream: {
      const SimPipe *pipe = pipe_at(0);
      if (!pipe || request.input.size() < 20) return Fail();
      const uint32_t per_packet = LoadU32(request.input, 4);
      const uint32_t packets = LoadU32(request.input, 8);
      const size_t slot = per_packet + kIsoDescriptorSize;
      // For example, 100 bytes per packet gives 112-byte slots, so a 500-byte buffer fits 4 of
      // them even when 8 packets are asked for.
      const size_t fit = std::min<size_t>(packets, request.output_size / slot);
      auto taken = unit.ReadIsoPackets(generation, pipe->address, fit);
      if (!taken) return Fail();
      // Data of every packet at a stride of bytes-per-packet, then one descriptor per packet
      // (offset, actual length, status); a packet longer than the stride shows only in its
      // descriptor.
      const size_t k = taken->size();
      // The size follows the packets actually taken. With 3 packets of 100 bytes each, the data
      // fill bytes 0..299 and the descriptors start at byte 300.
      std::vector<uint8_t> out(k * slot, 0);
      for (size_t i = 0; i < k; ++i) {
        const std::vector<uint8_t> &packet = (*taken)[i];
        std::copy_n(packet.begin(), std::min<size_t>(packet.size(), per_packet),
                    out.begin() + static_cast<long>(i * per_packet));
        const size_t at = k * per_packet + i * kIsoDescriptorSize;
        // The offset is the start of the packet's slot, not a running sum of actual lengths.
        StoreU32(out, at, static_cast<uint32_t>(i * per_packet));
        StoreU32(out, at + 4, static_cast<uint32_t>(packet.size()));
        // Status is always zero.
        StoreU32(out, at + 8, 0);
      }
      return Done(static_cast<uint32_t>(out.size()), out);
    }
    default:
      return Fail();
  }
}

}  // namespace qm207::sim
