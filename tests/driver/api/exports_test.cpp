// The exported functions on units of the in-memory transport: the common call frame
// (unknown handles, 67 when busy, CloseUnit racing other calls), unit information and the
// calls that act on an open unit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "UsbQm207.h"
#include "api/unit_registry.h"
#include "in_memory_manager.h"

namespace qm207 {
namespace {

using testing::InMemoryOperationManager;
using Command = InMemoryOperationManager::Command;

// Builds the EEPROM the tests read back. Bytes 9 and 10 hold 0xFFFE, reported as -2 for info code
// 2. The ten characters at 19 are the serial for code 4, and the eight bytes at 29 (seven
// characters and a terminator) are the date for code 5. The checksum is stored after every edit,
// since an edited image with its old checksum would fail ReadEeprom's check.
EepromImage DescribedImage() {
  EepromImage image = EepromImage::Default();
  image.bytes[9] = 0xFE;  // word -2
  image.bytes[10] = 0xFF;
  std::memcpy(image.bytes.data() + 19, "AB12345678", 10);
  std::memcpy(image.bytes.data() + 29, "12Mar24", 8);
  image.StoreChecksum();
  return image;
}

class ExportsTest : public ::testing::Test {
 protected:
  // Opens a unit as an open function would: attached, reset, started, registered.
  InMemoryOperationManager &Open(std::int16_t handle, const EepromImage &image = DescribedImage()) {
    // The manager reference is taken before the device moves into the registry. The device owns
    // the manager, so the reference stays good while the entry lives. The handle is remembered for
    // TearDown, and a handle opened twice is closed twice, which is harmless because closing a
    // handle that is not open returns VORN_OK.
    testing::InMemoryUnit unit = testing::MakeStartedUnit(handle, image);
    unit.device->SetMac({0x00, 0x1B, 0xC5, 0x0A, 0xB0, 0xFF});
    InMemoryOperationManager &manager = *unit.manager;
    UnitRegistry::Instance().Add(std::move(unit.device));
    opened_.push_back(handle);
    return manager;
  }
  void TearDown() override {
    // Every unit opened through Open is closed here, and the registry must then be empty. A test
    // that adds a unit some other way has to close it itself.
    for (const std::int16_t handle : opened_) EXPECT_EQ(UsbQm207CloseUnit(handle), VORN_OK);
    EXPECT_EQ(UnitRegistry::Instance().Size(), 0u);
  }

  struct Info {
    VornStatus status;
    std::string text;
    std::int16_t required;
  };
  // The buffer is 128 bytes of '#' and required starts at -7, so a call that writes nothing or
  // leaves required alone shows in the result. The text is read with strnlen, so an unterminated
  // buffer still gives a bounded string.
  static Info GetInfo(std::int16_t handle, std::uint32_t code, std::int16_t length = 64) {
    std::vector<char> buffer(128, '#');
    std::int16_t required = -7;
    const VornStatus status = UsbQm207GetUnitInfo(handle, buffer.data(), length, &required, code);
    return {status, std::string(buffer.data(), strnlen(buffer.data(), buffer.size())), required};
  }

 private:
  std::vector<std::int16_t> opened_;
};

// Handle 3 is open, so 0, 4 and -3 are misses beside a live entry. Each call fails without
// touching value, and closing an unknown handle succeeds without removing unit 3.
TEST_F(ExportsTest, HandlesThatNameNoOpenUnit) {
  Open(3);
  for (const std::int16_t handle : {std::int16_t{0}, std::int16_t{4}, std::int16_t{-3}}) {
    std::int32_t value = 5;
    std::uint16_t length = 16;
    EXPECT_EQ(UsbQm207SetChannel(handle, 1, 1, 4), VORN_UNKNOWN_HANDLE);
    EXPECT_EQ(UsbQm207SetMains(handle, 0), VORN_UNKNOWN_HANDLE);
    EXPECT_EQ(UsbQm207GetValue(handle, 1, &value, 0), VORN_UNKNOWN_HANDLE);
    EXPECT_EQ(UsbQm207IpDetails(handle, nullptr, nullptr, &length, nullptr, 0),
              VORN_UNKNOWN_HANDLE);
    EXPECT_EQ(UsbQm207CloseUnit(handle), VORN_OK);
    EXPECT_EQ(value, 5);
  }
  EXPECT_EQ(UnitRegistry::Instance().Size(), 1u);
}

TEST_F(ExportsTest, UnitInfoOfAnOpenUnit) {
  Open(3);
  const struct {
    std::uint32_t code;
    VornStatus status;
    const char *text;
  } cases[] = {
      {1, VORN_OK, "1.1"},
      {2, VORN_OK, "-2"},
      {3, VORN_OK, "QM207 (Test)"},
      {4, VORN_OK, "AB12345678"},
      {5, VORN_OK, "12Mar24"},
      {6, VORN_OK, "2.7"},
      {7, VORN_BAD_INFO_CODE, ""},
      {10, VORN_BAD_INFO_CODE, ""},
      {11, VORN_OK, "00:1B:C5:0A:B0:FF"},
      {12, VORN_BAD_INFO_CODE, ""},
      {0xFFFFFFFF, VORN_BAD_INFO_CODE, ""},
  };
  // Required is strlen plus one even for a refused code, so an empty answer from an open unit
  // counts its terminator as 1, not 0. Code 3 is the manager's name, 6 the driver version 2.7 and
  // 11 the MAC set in Open.
  for (const auto &c : cases) {
    const Info info = GetInfo(3, c.code);
    EXPECT_EQ(info.status, c.status) << c.code;
    EXPECT_EQ(info.text, c.text) << c.code;
    EXPECT_EQ(info.required, static_cast<std::int16_t>(std::strlen(c.text) + 1)) << c.code;
  }
}

// With no unit under handle 9, codes 1 to 6 are unavailable while 7 to 13 are refused, 11
// included, so the MAC code is valid only for an open unit. Required is 0 here, unlike the 1 an
// open unit reports.
TEST_F(ExportsTest, UnitInfoOfAHandleNotOpen) {
  for (std::uint32_t code = 1; code <= 13; ++code) {
    const Info info = GetInfo(9, code);
    EXPECT_EQ(info.status, code <= 6 ? VORN_INFO_UNAVAILABLE : VORN_BAD_INFO_CODE) << code;
    EXPECT_EQ(info.text, "") << code;  // the caller's buffer is emptied
    EXPECT_EQ(info.required, 0) << code;
  }
  // No buffer at all is fine too.
  std::int16_t required = -1;
  EXPECT_EQ(UsbQm207GetUnitInfo(9, nullptr, 10, &required, 3), VORN_INFO_UNAVAILABLE);
  EXPECT_EQ(required, 0);
}

// Code 0 answers for any handle, open or not, and the version must fit in 30 bytes with its
// terminator.
TEST_F(ExportsTest, LibraryVersionNeedsNoUnit) {
  for (const std::int16_t handle : {std::int16_t{0}, std::int16_t{12345}}) {
    const Info info = GetInfo(handle, 0);
    EXPECT_EQ(info.status, VORN_OK);
    EXPECT_EQ(info.text, QM207_LIBRARY_VERSION);
    EXPECT_EQ(info.required, static_cast<std::int16_t>(info.text.size() + 1));
    EXPECT_LE(info.text.size(), 29u);
  }
}

// The name has 12 characters, so required is 13 in every case. A length of 13 holds it whole, 12
// drops one character to make room for the terminator, and 1 leaves only the terminator. The byte
// after the terminator must stay '#'.
TEST_F(ExportsTest, TextsAreCutToTheBufferAndRequiredSizeTellsTheWhole) {
  Open(3);
  const struct {
    std::int16_t length;
    const char *text;  // nullptr: the buffer is not touched
  } cases[] = {
      {64, "QM207 (Test)"},
      {13, "QM207 (Test)"},
      {12, "QM207 (Test"},
      {2, "Q"},
      {1, ""},
      // A length of 0 or less leaves the buffer alone (a cut would land before its start).
      {0, nullptr},
      {-1, nullptr},
      {INT16_MIN, nullptr},
  };
  for (const auto &c : cases) {
    std::vector<char> buffer(64, '#');
    std::int16_t required = 0;
    EXPECT_EQ(UsbQm207GetUnitInfo(3, buffer.data(), c.length, &required, 3), VORN_OK);
    EXPECT_EQ(required, 13) << c.length;
    if (c.text) {
      EXPECT_STREQ(buffer.data(), c.text) << c.length;
      EXPECT_EQ(buffer[std::strlen(c.text) + 1], '#') << "wrote past the text";
    } else {
      EXPECT_EQ(buffer, std::vector<char>(64, '#')) << c.length;
    }
  }
  std::int16_t required = 0;
  EXPECT_EQ(UsbQm207GetUnitInfo(3, nullptr, 64, &required, 3), VORN_OK);
  EXPECT_EQ(required, 13);
  char buffer[8] = "unused";
  // A null buffer is allowed but a null required is not, even for the version on handle 0. The
  // refused calls leave the buffer as it was.
  EXPECT_EQ(UsbQm207GetUnitInfo(3, buffer, 8, nullptr, 3), VORN_NULL_ARGUMENT);
  EXPECT_EQ(UsbQm207GetUnitInfo(0, buffer, 8, nullptr, 0), VORN_NULL_ARGUMENT);
  EXPECT_STREQ(buffer, "unused");
}

// Mains values 2 and 0xFFFF are both sent as 1, and 0 as 0. The second channel command sends 0x15,
// which still holds the bits of 0x11, so each conversion value carries the channels already set.
// The two refused calls add no command.
TEST_F(ExportsTest, SetChannelAndSetMainsReachTheUnit) {
  InMemoryOperationManager &manager = Open(3);
  EXPECT_EQ(UsbQm207SetMains(3, 2), VORN_OK);
  EXPECT_EQ(UsbQm207SetMains(3, 0), VORN_OK);
  EXPECT_EQ(UsbQm207SetMains(3, 0xFFFF), VORN_OK);
  EXPECT_EQ(UsbQm207SetChannel(3, 1, 1, 4), VORN_OK);
  EXPECT_EQ(UsbQm207SetChannel(3, 3, 6, 2), VORN_OK);
  EXPECT_EQ(UsbQm207SetChannel(3, 2, 3, 5), VORN_BAD_ARGUMENT);
  EXPECT_EQ(UsbQm207SetChannel(3, 9, 1, 4), VORN_BAD_CHANNEL);
  EXPECT_EQ(manager.Commands(), (std::vector<Command>{{kParameterMains, 1},
                                                      {kParameterMains, 0},
                                                      {kParameterMains, 1},
                                                      {kParameterConversion, 0x11},
                                                      {kParameterConversion, 0x15}}));
}

// Three samples feed the fourth word of channel 2: 5637135, 0 and 11274270. The unfiltered read
// gives the latest, 11274270, as 5000000. The filtered read gives 2500000, the scale of 5637135,
// which is both the mean and the median of the three, and it is flagged not new.
TEST_F(ExportsTest, GetValueThroughTheExport) {
  InMemoryOperationManager &manager = Open(3);
  ASSERT_EQ(UsbQm207SetChannel(3, 2, 5, 4), VORN_OK);
  ASSERT_TRUE(manager.WaitCommandSettled());
  for (const std::int32_t w3 : {5637135, 0, 2 * 5637135}) manager.FeedSample(2, {0, 0, 0, w3});
  ASSERT_TRUE(manager.WaitUntilConsumed());
  EXPECT_EQ(UsbQm207GetValue(3, 2, nullptr, 0), VORN_NULL_ARGUMENT);
  std::int32_t value = 0;
  EXPECT_EQ(UsbQm207GetValue(3, 2, &value, 0), VORN_OK);
  EXPECT_EQ(value, 5000000);
  // Any non-zero filtered flag filters.
  EXPECT_EQ(UsbQm207GetValue(3, 2, &value, -2), VORN_VALUE_NOT_NEW);
  EXPECT_EQ(value, 2500000);
  EXPECT_EQ(UsbQm207GetValue(3, 6, &value, 0), VORN_BAD_CHANNEL);
  manager.LoseContact();
  EXPECT_EQ(UsbQm207GetValue(3, 2, &value, 0), VORN_COMMS_FAILED);
  EXPECT_EQ(UsbQm207GetValue(3, 2, &value, 1), VORN_COMMS_FAILED);
}

// A null length is refused before the action is looked at. Only with a length given does action 2
// fail as a bad argument.
TEST_F(ExportsTest, IpDetailsArgumentChecks) {
  Open(3);
  std::uint16_t length = 16;
  char address[16] = {};
  std::int16_t enabled = 0;
  std::uint16_t port = 0;
  EXPECT_EQ(UsbQm207IpDetails(3, &enabled, address, nullptr, &port, 2), VORN_NULL_ARGUMENT);
  EXPECT_EQ(UsbQm207IpDetails(3, &enabled, address, &length, &port, 2), VORN_BAD_ARGUMENT);
  // Actions 0 and 1 are the manager's; this transport has no network settings.
  EXPECT_EQ(UsbQm207IpDetails(3, &enabled, address, &length, &port, 0), VORN_NOT_AVAILABLE);
  EXPECT_EQ(UsbQm207IpDetails(3, &enabled, address, &length, &port, 1), VORN_NOT_AVAILABLE);
}

// Handle 1 is not open, and unit 3 receives no command from the call.
TEST_F(ExportsTest, ApplyFixChangesNothing) {
  InMemoryOperationManager &manager = Open(3);
  UsbQm207ApplyFix(1, 2);
  EXPECT_TRUE(manager.Commands().empty());
}

// HoldSends parks the async SetMains inside Send while that call holds unit 3. WaitForHeldSend
// makes sure it got there before the other calls run, and each of them, close included, then
// returns VORN_UNIT_BUSY at once.
TEST_F(ExportsTest, ASecondCallOnABusyUnitReturns67AtOnce) {
  InMemoryOperationManager &busy = Open(3);
  Open(4);
  busy.HoldSends();
  auto mains = std::async(std::launch::async, [] { return UsbQm207SetMains(3, 2); });
  ASSERT_TRUE(busy.WaitForHeldSend());

  std::int32_t value = 0;
  std::uint16_t length = 0;
  std::int16_t required = 0;
  EXPECT_EQ(UsbQm207GetValue(3, 1, &value, 0), VORN_UNIT_BUSY);
  EXPECT_EQ(UsbQm207SetChannel(3, 1, 1, 4), VORN_UNIT_BUSY);
  EXPECT_EQ(UsbQm207SetMains(3, 0), VORN_UNIT_BUSY);
  EXPECT_EQ(UsbQm207GetUnitInfo(3, nullptr, 0, &required, 3), VORN_UNIT_BUSY);
  EXPECT_EQ(UsbQm207IpDetails(3, nullptr, nullptr, &length, nullptr, 0), VORN_UNIT_BUSY);
  EXPECT_EQ(UsbQm207CloseUnit(3), VORN_UNIT_BUSY);
  // Other units and the library version are not held up.
  EXPECT_EQ(UsbQm207GetValue(4, 1, &value, 0), VORN_NO_SAMPLES);
  // Code 0 needs no unit, so it is answered even though handle 3 is busy.
  EXPECT_EQ(UsbQm207GetUnitInfo(3, nullptr, 0, &required, 0), VORN_OK);

  // Once released, the held call finishes, and only its own command is recorded.
  busy.ReleaseSends();
  EXPECT_EQ(mains.get(), VORN_OK);
  // The refused calls changed nothing.
  EXPECT_EQ(busy.Commands(), (std::vector<Command>{{kParameterMains, 1}}));
}

// The channel-6 sample 2684354 reads as 2500000. Two readers start together through go and make
// 2000 filtered reads each. A busy answer leaves value at 0, so the value is checked only on the
// other answers.
TEST_F(ExportsTest, TwoThreadsReadingOneUnit) {
  InMemoryOperationManager &manager = Open(3);
  ASSERT_EQ(UsbQm207SetChannel(3, 1, 6, 4), VORN_OK);
  ASSERT_TRUE(manager.WaitCommandSettled());
  manager.FeedSample(1, {0, 0, 0, 2684354});
  ASSERT_TRUE(manager.WaitUntilConsumed());
  std::atomic<bool> go{false};
  const auto reader = [&] {
    while (!go.load()) std::this_thread::yield();
    std::vector<VornStatus> seen;
    for (int i = 0; i < 2000; ++i) {
      std::int32_t value = 0;
      const VornStatus status = UsbQm207GetValue(3, 1, &value, 1);
      if (status != VORN_UNIT_BUSY) {
        EXPECT_EQ(value, 2500000);
      }
      seen.push_back(status);
    }
    return seen;
  };
  auto first = std::async(std::launch::async, reader);
  auto second = std::async(std::launch::async, reader);
  go = true;
  for (auto *future : {&first, &second}) {
    for (const VornStatus status : future->get()) {
      EXPECT_TRUE(status == VORN_OK || status == VORN_VALUE_NOT_NEW || status == VORN_UNIT_BUSY)
          << status;
    }
  }
}

// The held shared_ptr plays a call in flight. Close unlinks the entry and stops the worker, whose
// loop ends by sending conversions off; that is the only command, since no channel was set. The
// device and manager stay alive through held.
TEST_F(ExportsTest, CloseStopsTheUnitButNeverFreesWhatACallHolds) {
  InMemoryOperationManager &manager = Open(3);
  // A call that has looked the unit up keeps the entry, as the common frame does.
  const std::shared_ptr<UnitEntry> held = UnitRegistry::Instance().Find(3);
  ASSERT_TRUE(held);
  EXPECT_EQ(UsbQm207CloseUnit(3), VORN_OK);
  EXPECT_EQ(UnitRegistry::Instance().Find(3), nullptr);
  // The device and manager are still whole: the worker has been stopped (conversions off).
  EXPECT_TRUE(held->closed);
  EXPECT_EQ(&held->device->manager(), &manager);
  EXPECT_EQ(manager.GetState(), ManagerState::kStopped);
  EXPECT_EQ(manager.Commands(), (std::vector<Command>{{kParameterConversion, 0}}));

  std::int32_t value = 0;
  std::int16_t required = -1;
  // After close the handle behaves as if never opened, and a second close still succeeds.
  EXPECT_EQ(UsbQm207GetValue(3, 1, &value, 0), VORN_UNKNOWN_HANDLE);
  EXPECT_EQ(UsbQm207GetUnitInfo(3, nullptr, 0, &required, 3), VORN_INFO_UNAVAILABLE);
  EXPECT_EQ(UsbQm207CloseUnit(3), VORN_OK);
  // The same handle can be opened again while the old entry lingers.
  Open(3);
  // The reopened handle 3 names a fresh unit with no samples while the old entry lives on in held.
  // TearDown closes 3 twice, once for each Open.
  EXPECT_EQ(UsbQm207GetValue(3, 1, &value, 0), VORN_NO_SAMPLES);
}

// Each round registers unit 7 directly, so TearDown does not know it and it is closed here. Close
// is retried while a call holds the unit, and each caller loops until the handle is gone.
TEST_F(ExportsTest, CloseRacingCallsOnTheSameUnit) {
  // Run under the sanitizers: a close that freed what a call still uses shows up there.
  for (int round = 0; round < 20; ++round) {
    testing::InMemoryUnit unit = testing::MakeStartedUnit(7);
    InMemoryOperationManager &m = *unit.manager;
    UnitRegistry::Instance().Add(std::move(unit.device));
    ASSERT_EQ(UsbQm207SetChannel(7, 1, 5, 4), VORN_OK);
    ASSERT_TRUE(m.WaitCommandSettled());
    m.FeedSample(1, {0, 0, 0, 5637135});
    ASSERT_TRUE(m.WaitUntilConsumed());

    std::atomic<bool> go{false};
    // kind doubles as GetValue's filtered flag, so kind 0 reads unfiltered. GetUnitInfo reports a
    // vanished handle as VORN_INFO_UNAVAILABLE rather than VORN_UNKNOWN_HANDLE.
    const auto caller = [&](int kind) {
      while (!go.load()) std::this_thread::yield();
      for (;;) {
        std::int32_t value = 0;
        std::int16_t required = 0;
        const VornStatus status = kind == 0   ? UsbQm207GetValue(7, 1, &value, kind)
                                  : kind == 1 ? UsbQm207GetUnitInfo(7, nullptr, 0, &required, 3)
                                              : UsbQm207SetMains(7, 1);
        if (status == VORN_UNKNOWN_HANDLE || status == VORN_INFO_UNAVAILABLE) return true;
        if (status != VORN_OK && status != VORN_VALUE_NOT_NEW && status != VORN_UNIT_BUSY) {
          ADD_FAILURE() << "call " << kind << " gave " << status;
          return false;
        }
      }
    };
    auto a = std::async(std::launch::async, caller, 0);
    auto b = std::async(std::launch::async, caller, 1);
    auto c = std::async(std::launch::async, caller, 2);
    go = true;
    VornStatus closed;
    while ((closed = UsbQm207CloseUnit(7)) == VORN_UNIT_BUSY) std::this_thread::yield();
    EXPECT_EQ(closed, VORN_OK);
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    EXPECT_TRUE(c.get());
    EXPECT_EQ(UnitRegistry::Instance().Size(), 0u);
  }
}

}  // namespace
}  // namespace qm207
