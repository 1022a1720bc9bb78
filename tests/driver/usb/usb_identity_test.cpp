/*
 * Checks the pure helpers behind USB unit discovery, with no unit or back-end involved. These are
 * the identity text and its rewriting inside a device path, the lock name taken from a path, the
 * assignment of a unit's pipes to endpoint slots, and the framing of kernel-driver requests and
 * replies. Each test feeds fixed inputs and compares against literal results, so a change in any
 * format shows up here first. The slot test carries the taken-slot state from one pipe to the
 * next, as a real unit's pipe list would.
 */
#include "usb/usb_identity.h"

#include <gtest/gtest.h>

#include "usb/kernel_driver_protocol.h"
#include "usb/usb_device.h"

namespace qm207 {
namespace {

// Each id becomes four lower-case hex digits, so 0x1 becomes "0001" and the text is always 17
// characters long.
TEST(UsbIdentityTest, IdentityTextIsLowerCaseHexPaddedToFourDigits) {
  EXPECT_EQ(IdentityText(0x1E7B, 0x1011), "vid_1e7b&pid_1011");
  EXPECT_EQ(IdentityText(0x1E7B, 0x1), "vid_1e7b&pid_0001");
  EXPECT_EQ(IdentityText(0xFFFF, 0xABCD), "vid_ffff&pid_abcd");
}

// Seventeen characters are exactly "vid_" plus four digits, "&pid_" plus four digits. Only that
// span is replaced and what follows the identity is kept.
TEST(UsbIdentityTest, RewriteReplacesSeventeenCharactersFromTheFirstVid) {
  EXPECT_EQ(RewriteIdentity("usb-1-2#vid_1e7b&pid_1011#000000000001", 0x1E7B, 0x0002),
            "usb-1-2#vid_1e7b&pid_0002#000000000001");
  // Only the first identity part is rewritten; a path without one stays as it is.
  EXPECT_EQ(RewriteIdentity("vid_0000&pid_0000#vid_0000", 0x1E7B, 0x1011),
            "vid_1e7b&pid_1011#vid_0000");
  EXPECT_EQ(RewriteIdentity("usb-1-2#no-identity", 0x1E7B, 0x1011), "usb-1-2#no-identity");
  // A path cut short inside its identity part still gets the whole text, never a read past it.
  EXPECT_EQ(RewriteIdentity("usb#vid_1e", 0x1E7B, 0x1011), "usb#vid_1e7b&pid_1011");
}

// With no slash the whole text is the name, and a trailing slash leaves an empty name. A name of
// 256 characters is kept, while one of 257 gives an empty name.
TEST(UsbIdentityTest, LockNameIsThePartAfterTheLastSlash) {
  EXPECT_EQ(LockNameOfPath("/run/qm207/vornpp-3"), "vornpp-3");
  EXPECT_EQ(LockNameOfPath("usb-1-2#vid_1e7b&pid_1011#ABC"), "usb-1-2#vid_1e7b&pid_1011#ABC");
  EXPECT_EQ(LockNameOfPath("/run/qm207/"), "");
  EXPECT_EQ(LockNameOfPath("/x/" + std::string(256, 'a')), std::string(256, 'a'));
  EXPECT_EQ(LockNameOfPath("/x/" + std::string(257, 'a')), "");
}

// Builds a pipe with only its address and type set. Bit 0x80 of the address marks an IN endpoint,
// as in USB.
PipeInfo Pipe(uint8_t address, uint32_t type) {
  PipeInfo pipe;
  pipe.address = address;
  pipe.type = type;
  return pipe;
}

TEST(UsbIdentityTest, PipesFillSlotsByTypeAndDirectionInPipeOrder) {
  struct Case {
    const char *what;
    std::vector<PipeInfo> pipes;
    bool with_isochronous;
    std::vector<std::optional<EndpointSlot>> slots;
  };
  using S = EndpointSlot;
  // Worked case "third bulk IN": 0x81 and 0x82 take the two bulk IN slots, 0x83 takes the unused
  // bulk OUT slot, 0x84 takes the extra slot, and 0x85 finds nothing left. A second interrupt IN
  // also finds nothing, since only one such slot exists.
  const Case cases[] = {
      {"two bulk IN fill first and second",
       {Pipe(0x82, kPipeBulk), Pipe(0x81, kPipeBulk)},
       false,
       {S::kBulkIn1, S::kBulkIn2}},
      {"third bulk IN takes a free bulk OUT slot, then the extra slot",
       {Pipe(0x81, kPipeBulk), Pipe(0x82, kPipeBulk), Pipe(0x83, kPipeBulk), Pipe(0x84, kPipeBulk),
        Pipe(0x85, kPipeBulk)},
       false,
       {S::kBulkIn1, S::kBulkIn2, S::kBulkOut, S::kExtraBulk, std::nullopt}},
      {"second bulk OUT goes to the extra slot",
       {Pipe(0x01, kPipeBulk), Pipe(0x02, kPipeBulk), Pipe(0x03, kPipeBulk)},
       false,
       {S::kBulkOut, S::kExtraBulk, std::nullopt}},
      {"interrupt pipes",
       {Pipe(0x81, kPipeInterrupt), Pipe(0x82, kPipeInterrupt), Pipe(0x01, kPipeInterrupt)},
       false,
       {S::kInterruptIn, std::nullopt, S::kInterruptOut}},
      {"isochronous pipes only with the kernel driver",
       {Pipe(0x81, kPipeIsochronous), Pipe(0x01, kPipeIsochronous)},
       false,
       {std::nullopt, std::nullopt}},
      {"isochronous pipes",
       {Pipe(0x81, kPipeIsochronous), Pipe(0x82, kPipeIsochronous), Pipe(0x01, kPipeIsochronous)},
       true,
       {S::kIsocIn, std::nullopt, S::kIsocOut}},
      {"control pipes are never kept", {Pipe(0x00, 0)}, true, {std::nullopt}},
  };
  // The taken array starts empty for each case and collects across its pipes. Marking a slot after
  // it is assigned is what lets later pipes fall through to the next slot.
  for (const Case &c : cases) {
    std::array<bool, kEndpointSlots> taken{};
    for (size_t i = 0; i < c.pipes.size(); ++i) {
      const auto slot = SlotForPipe(c.pipes[i], taken, c.with_isochronous);
      EXPECT_EQ(slot, c.slots[i]) << c.what << ", pipe " << i;
      if (slot) taken[static_cast<size_t>(*slot)] = true;
    }
  }
}

// The four header fields read back as code, input length, output size and bytes of output carried,
// in that order.
TEST(KernelDriverFramingTest, HeadersRoundTripAndBrokenFramesAreRefused) {
  namespace kd = kernel_driver;
  const auto request = kd::EncodeRequestHeader({kd::kBulkOrInterruptTransfer, 8, 64, 64});
  uint8_t bytes[kd::kRequestHeaderSize];
  std::copy(request.begin(), request.end(), bytes);
  auto decoded = kd::DecodeRequestHeader(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->code, kd::kBulkOrInterruptTransfer);
  EXPECT_EQ(decoded->input_length, 8u);
  EXPECT_EQ(decoded->output_size, 64u);
  EXPECT_EQ(decoded->output_carried, 64u);

  bytes[16] = 3;  // carries part of the buffer: not a frame either side writes
  EXPECT_FALSE(kd::DecodeRequestHeader(bytes));
  bytes[16] = 64;
  bytes[0] ^= 1;  // magic
  EXPECT_FALSE(kd::DecodeRequestHeader(bytes));

  // An input length one above kMaxPayload is refused when decoded, even though encoding it
  // succeeds.
  const auto oversized = kd::EncodeRequestHeader({1, kd::kMaxPayload + 1, 0, 0});
  std::copy(oversized.begin(), oversized.end(), bytes);
  EXPECT_FALSE(kd::DecodeRequestHeader(bytes));

  // The second argument of DecodeReplyHeader is the caller's buffer size. A reply returning 20
  // bytes fits 20 but not 19.
  const auto reply = kd::EncodeReplyHeader({true, 20, 20});
  uint8_t reply_bytes[kd::kReplyHeaderSize];
  std::copy(reply.begin(), reply.end(), reply_bytes);
  ASSERT_TRUE(kd::DecodeReplyHeader(reply_bytes, 20));
  EXPECT_TRUE(kd::DecodeReplyHeader(reply_bytes, 20)->success);
  EXPECT_EQ(kd::DecodeReplyHeader(reply_bytes, 20)->bytes_returned, 20u);
  // A reply that would write past the caller's buffer is refused.
  EXPECT_FALSE(kd::DecodeReplyHeader(reply_bytes, 19));

  // Only direct-method requests carry the caller's buffer.
  EXPECT_TRUE(kd::CarriesOutputBuffer(kd::kBulkOrInterruptTransfer));
  EXPECT_TRUE(kd::CarriesOutputBuffer(kd::kVendorWriteBlock));
  EXPECT_FALSE(kd::CarriesOutputBuffer(kd::kGetDeviceDescriptor));
  EXPECT_FALSE(kd::CarriesOutputBuffer(kd::kGetDriverVersion));
}

}  // namespace
}  // namespace qm207
