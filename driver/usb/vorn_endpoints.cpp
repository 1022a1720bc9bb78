/*
 * Turns each endpoint operation into a kernel-driver control request whose little-endian input
 * record names the pipe index. Bulk and interrupt transfers are split into pieces sized from the
 * pipe's packet and transfer limits. The isochronous endpoint starts a stream on first use and
 * unpacks packet descriptors from each read. Abort and reset are serialised by each endpoint's
 * lock.
 */
#include "usb/vorn_endpoints.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "usb/kernel_driver_protocol.h"
#include "usb/usb_trace.h"

namespace qm207 {

namespace kd = kernel_driver;

namespace {

// Little-endian: 0x01020304 is stored as 04 03 02 01.
void PutU32(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t *at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// A request on the device file of unit_number, opened for this request only.
bool RequestThroughUnitPath(uint16_t unit_number, uint32_t code, std::span<const uint8_t> input) {
  KernelDriverHandle handle;
  if (!handle.Open(KernelDriverHandle::DeviceFilePath(unit_number))) return false;
  return handle.Control(code, input, {});
}

}  // namespace

// ---- bulk or interrupt ----

VornBulkOrInterruptEndpoint::VornBulkOrInterruptEndpoint(std::shared_ptr<KernelDriverHandle> handle,
                                                         const PipeInfo &pipe, uint32_t pipe_index)
    : handle_(std::move(handle)), pipe_(pipe), pipe_index_(pipe_index) {
  // With a null handle, transfers return 0 and own-handle requests return false.
  valid_ = handle_ != nullptr;
}

KernelDriverHandle::Output VornBulkOrInterruptEndpoint::OutputUse() const {
  return pipe_.IsIn() ? KernelDriverHandle::Output::kFilledByDriver
                      : KernelDriverHandle::Output::kSentToUnit;
}

size_t VornBulkOrInterruptEndpoint::PieceSize() const {
  if (pipe_.max_packet == 0) return std::max<size_t>(pipe_.max_transfer, 1);
  // Takes the largest multiple of max_packet not above max_transfer: 1000 and 512 give 512, 4096
  // and 512 give 4096. Below one packet, as with 300 and 512, the piece is one packet of 512.
  const size_t multiple = pipe_.max_transfer / pipe_.max_packet * pipe_.max_packet;
  return multiple ? multiple : pipe_.max_packet;
}

size_t VornBulkOrInterruptEndpoint::Transfer(std::span<uint8_t> buffer, bool one_transfer_only,
                                             bool use_second_handle) {
  if (!valid_) return 0;
  KernelDriverHandle *handle = handle_.get();
  if (use_second_handle && second_handle_ && second_handle_->IsOpen())
    handle = second_handle_.get();
  // Endpoint number 1 uses the fixed kEndpointOneChunk piece instead of the computed one.
  const size_t piece = pipe_.Number() == 1 ? kEndpointOneChunk : PieceSize();
  uint8_t record[8];
  PutU32(record, pipe_index_);
  // The flag left by the last TransferWithFlag or TransferFlagZero call goes into every request
  // here.
  PutU32(record + 4, transfer_flag_);
  size_t done = 0;
  while (done < buffer.size()) {
    const size_t asked = std::min(piece, buffer.size() - done);
    uint32_t returned = 0;
    // A failed request ends the loop with the bytes moved so far.
    if (!handle->Control(kd::kBulkOrInterruptTransfer, record, buffer.subspan(done, asked),
                         &returned, OutputUse()))
      break;
    // Clamped so that a driver count above the request cannot push done past the buffer.
    done += std::min<size_t>(returned, asked);
    // A piece that moves nothing would move nothing next time either.
    if (returned == 0 || one_transfer_only) break;
  }
  TraceUsb("pipe " + HexNumber(pipe_.address) + (pipe_.IsIn() ? " read " : " write ") +
               std::to_string(done) + " of " + std::to_string(buffer.size()),
           buffer.first(done));
  return done;
}

size_t VornBulkOrInterruptEndpoint::TransferWithFlag(std::span<uint8_t> buffer, float argument) {
  // Only exactly 2.0f sets the flag, and it stays set for later Transfer calls too.
  transfer_flag_ = argument == 2.0f ? 1 : 0;
  return FlagTransfer(buffer);
}

size_t VornBulkOrInterruptEndpoint::TransferFlagZero(std::span<uint8_t> buffer) {
  transfer_flag_ = 0;
  return FlagTransfer(buffer);
}

size_t VornBulkOrInterruptEndpoint::FlagTransfer(std::span<uint8_t> buffer) {
  if (!valid_) return 0;
  uint8_t record[8];
  PutU32(record, pipe_index_);
  PutU32(record + 4, transfer_flag_);
  // Sends one request of at most one piece; the rest of buffer is not moved.
  const auto piece = buffer.first(std::min(buffer.size(), PieceSize()));
  uint32_t returned = 0;
  if (!handle_->Control(kd::kTransferWithFlag, record, piece, &returned, OutputUse())) return 0;
  return std::min<size_t>(returned, piece.size());
}

bool VornBulkOrInterruptEndpoint::DriverRequest(uint32_t argument) {
  uint8_t input[4];
  PutU32(input, argument);
  return valid_ && handle_->Control(kd::kPipeRequest, input, {});
}

bool VornBulkOrInterruptEndpoint::DriverRequestPair(uint32_t argument) {
  uint8_t input[4];
  PutU32(input, argument);
  // The second request is sent only when the first succeeded.
  return DriverRequest(argument) && handle_->Control(kd::kPipeRequestSecond, input, {});
}

bool VornBulkOrInterruptEndpoint::Extra(uint32_t argument) {
  uint8_t input[4];
  PutU32(input, argument);
  return valid_ && handle_->Control(kd::kPipeRequestExtra, input, {});
}

void VornBulkOrInterruptEndpoint::SetSecondHandle(std::shared_ptr<KernelDriverHandle> handle) {
  second_handle_ = std::move(handle);
}

bool VornBulkOrInterruptEndpoint::PipeControl(uint32_t code, uint16_t unit_number) {
  std::lock_guard lock(lock_);
  uint8_t input[4];
  PutU32(input, pipe_index_);
  // kOwnHandle uses the endpoint's handle; any other number opens that unit's device file for this
  // request.
  if (unit_number == kOwnHandle) return valid_ && handle_->Control(code, input, {});
  return RequestThroughUnitPath(unit_number, code, input);
}

bool VornBulkOrInterruptEndpoint::ResetPipe(uint16_t unit_number) {
  return PipeControl(kd::kResetPipe, unit_number);
}

bool VornBulkOrInterruptEndpoint::AbortPipe(uint16_t unit_number) {
  return PipeControl(kd::kAbortPipe, unit_number);
}

// ---- isochronous ----

VornIsocEndpoint::VornIsocEndpoint(std::shared_ptr<KernelDriverHandle> handle, const PipeInfo &pipe,
                                   uint32_t pipe_index)
    : handle_(std::move(handle)), pipe_(pipe), pipe_index_(pipe_index) {
  record_.pipe_index = pipe_index;
  valid_ = handle_ != nullptr;
}

VornIsocEndpoint::~VornIsocEndpoint() {
  if (streaming_) StopStreaming();
}

size_t VornIsocEndpoint::BufferSize() const {
  // Each packet takes its data bytes plus one descriptor: 400 packets of 100 bytes need 400 × (100
  // + kPacketDescriptorSize) bytes.
  return (size_t{record_.bytes_per_packet} + kPacketDescriptorSize) * record_.packets;
}

bool VornIsocEndpoint::StreamRequest(uint32_t code) {
  uint8_t input[20];
  PutU32(input, record_.pipe_index);
  PutU32(input + 4, record_.bytes_per_packet);
  PutU32(input + 8, record_.packets);
  PutU32(input + 12, record_.word3);
  PutU32(input + 16, record_.word4);
  return valid_ && handle_->Control(code, input, {});
}

bool VornIsocEndpoint::StartStreaming(uint32_t bytes_per_packet, uint32_t packets, uint32_t word3,
                                      uint32_t word4) {
  if (streaming_) StopStreaming();
  // The pipe is reset between stopping the old stream and starting the new one, using the stored
  // unit number.
  ResetPipe(static_cast<uint16_t>(unit_number_));
  record_ = {pipe_index_, bytes_per_packet, packets, word3, word4};
  streaming_ = StreamRequest(kd::kIsocStartStream);
  return streaming_;
}

bool VornIsocEndpoint::StopStreaming() {
  // streaming_ is cleared only when the stop request succeeds, so a failed stop returns false and
  // the destructor tries again.
  if (StreamRequest(kd::kIsocStopStream)) streaming_ = false;
  return !streaming_;
}

uint32_t VornIsocEndpoint::QueryValue() {
  std::array<uint8_t, 4> out{};
  uint32_t returned = 0;
  // A result of 0 stands both for failure and for a reply whose value is 0.
  if (!valid_ || !handle_->Control(kd::kIsocQueryValue, {}, out, &returned) || returned < 4)
    return 0;
  return GetU32(out.data());
}

size_t VornIsocEndpoint::Transfer(std::span<uint8_t> buffer, bool, bool) {
  if (!valid_) return 0;
  // The first read starts a stream of 100 bytes per packet and 400 packets when none is running.
  if (!streaming_ && !StartStreaming(100, 400, 1, 2)) return 0;
  const size_t per_packet = record_.bytes_per_packet;
  const size_t slot = per_packet + kPacketDescriptorSize;
  // The driver always gets room for a whole read; the caller receives what fits.
  std::vector<uint8_t> whole(BufferSize());
  uint8_t input[20];
  PutU32(input, record_.pipe_index);
  PutU32(input + 4, record_.bytes_per_packet);
  PutU32(input + 8, record_.packets);
  PutU32(input + 12, record_.word3);
  PutU32(input + 16, record_.word4);
  uint32_t returned = 0;
  if (!handle_->Control(kd::kIsocReadStream, input, whole, &returned)) return 0;
  const size_t packets = std::min<size_t>(returned, whole.size()) / slot;
  size_t done = 0;
  for (size_t i = 0; i < packets; ++i) {
    // The data of all whole packets comes first, then the descriptors. Packet i's length is at
    // byte 4 of its descriptor, after packets × per_packet data bytes.
    const size_t length = GetU32(&whole[packets * per_packet + i * kPacketDescriptorSize + 4]);
    // A length above the packet size throws kIsoLengthError instead of copying.
    if (length > per_packet) throw kIsoLengthError;
    // A packet that no longer fits in buffer is dropped, together with all packets after it.
    if (done + length > buffer.size()) break;
    std::memcpy(buffer.data() + done, &whole[i * per_packet], length);
    done += length;
  }
  return done;
}

bool VornIsocEndpoint::ResetPipe(uint16_t) {
  std::lock_guard lock(lock_);
  uint8_t input[4];
  PutU32(input, pipe_index_);
  // The argument is ignored; the stored unit number is used, and a negative one fails without
  // sending a request.
  return unit_number_ >= 0 &&
         RequestThroughUnitPath(static_cast<uint16_t>(unit_number_), kd::kResetPipe, input);
}

bool VornIsocEndpoint::AbortPipe(uint16_t) {
  std::lock_guard lock(lock_);
  uint8_t input[4];
  PutU32(input, pipe_index_);
  return unit_number_ >= 0 &&
         RequestThroughUnitPath(static_cast<uint16_t>(unit_number_), kd::kAbortPipe, input);
}

}  // namespace qm207
