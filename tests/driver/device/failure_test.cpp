// Failures raised inside the library and their one translation into status codes.
#include "device/failure.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace qm207 {
namespace {

// Runs raise and hands whatever it throws to TranslateCurrentFailure, with the status reached so
// far and the status to give if that is still OK (VORN_UNIT_NOT_FOUND unless a case passes
// another).
template <typename Raise>
VornStatus Translated(Raise raise, VornStatus statusSoFar,
                      VornStatus ifStillOk = VORN_UNIT_NOT_FOUND) {
  try {
    raise();
  } catch (...) {
    // TranslateCurrentFailure takes no failure argument, so it is called inside the handler while
    // the caught failure is still the current one.
    return TranslateCurrentFailure(statusSoFar, ifStillOk);
  }
  // A raise that returns normally fails the test, and the VORN_OK returned then differs from every
  // status a case expects.
  ADD_FAILURE() << "nothing was raised";
  return VORN_OK;
}

// Each fixed text maps to one code, both when looked up directly and when thrown as a FailureText;
// when thrown, that code replaces the status reached so far.
TEST(FailureTranslation, TheFixedTexts) {
  const struct {
    const char *text;
    VornStatus status;
  } table[] = {
      {"Driver version too old exception", 9},
      {"Invalid Eeprom exception", 10},
      {"No firmware exception", 4},
      {"Read Eeprom exception", 10},
      {"Read Eeprom Command exception", 4},
      {"Invalid Eeprom Checksum", 10},
      {"Failed to send broadcast.\n", 265},
      {"Exception: Broadcast failed", 265},
      {"Exception: Invalid Socket", 265},
      {"Exception: Startup socket", 266},
      {"Exception: Socket bind failed", 265},
  };
  for (const auto &entry : table) {
    EXPECT_EQ(StatusOfFailureText(entry.text), entry.status) << entry.text;
    // The comparison is exact, so the texts are compared by content, not by address.
    const std::string copy = entry.text;
    EXPECT_EQ(Translated([&] { throw FailureText{copy.c_str()}; }, VORN_UNIT_NOT_FOUND),
              entry.status)
        << entry.text;
  }
  // Near misses are not in the table.
  for (const char *text : {"Failed to send broadcast.", "Read EEPROM exception",
                           "invalid Eeprom Checksum", "Exception: Socket bind failed "}) {
    // A lookup that misses returns VORN_OK, and a missing newline, a changed letter case or a
    // trailing space is enough to miss.
    EXPECT_EQ(StatusOfFailureText(text), VORN_OK) << text;
  }
}

TEST(FailureTranslation, OtherTextsLeaveTheStatusReached) {
  EXPECT_EQ(Translated([] { throw kMultipleDevicesFound; }, VORN_EEPROM_BAD), VORN_EEPROM_BAD);
  EXPECT_EQ(Translated([] { throw kThreadAlreadyStarted; }, VORN_UNIT_COMMAND_FAILED),
            VORN_UNIT_COMMAND_FAILED);
  // A FailureText with a null text matches nothing and leaves the status as it was.
  EXPECT_EQ(Translated([] { throw FailureText{nullptr}; }, VORN_COMMS_FAILED), VORN_COMMS_FAILED);
  // Failures that are not ours (no memory, no thread) too.
  EXPECT_EQ(Translated([] { throw std::bad_alloc(); }, VORN_EEPROM_BAD), VORN_EEPROM_BAD);
  EXPECT_EQ(Translated([] { throw std::runtime_error("x"); }, VORN_EEPROM_BAD), VORN_EEPROM_BAD);
  // Even a thrown int reaches the catch-all handler and keeps the status.
  EXPECT_EQ(Translated([] { throw 5; }, VORN_EEPROM_BAD), VORN_EEPROM_BAD);
}

// When the status so far is VORN_OK, the fallback is given instead, so a translated failure never
// reads as success.
TEST(FailureTranslation, AFailureNeverReadsAsSuccess) {
  EXPECT_EQ(Translated([] { throw kNullArgument; }, VORN_OK), VORN_UNIT_NOT_FOUND);
  EXPECT_EQ(Translated([] { throw std::bad_alloc(); }, VORN_OK, VORN_COMMS_FAILED),
            VORN_COMMS_FAILED);
  // A VornException that carries VORN_OK is handled the same way: its carried code is OK, so the
  // fallback wins.
  EXPECT_EQ(Translated([] { throw VornException(VORN_OK); }, VORN_OK), VORN_UNIT_NOT_FOUND);
}

TEST(FailureObjects, CarryTheirCodeAndText) {
  const struct {
    const VornException &failure;
    VornStatus code;
    const char *text;
  } objects[] = {
      {VornException(VORN_SOCKET_FAILED), VORN_SOCKET_FAILED, "unknown"},
      {KernalDriverException(), VORN_DRIVER_TOO_OLD, "driver version too old"},
      {NullArgumentException(), VORN_UNIT_COMMAND_FAILED, "null pointer"},
      {NotSupportedException(), VORN_NOT_AVAILABLE, "not supported error"},
  };
  for (const auto &o : objects) {
    EXPECT_EQ(o.failure.Code(), o.code);
    EXPECT_STREQ(o.failure.what(), o.text);
  }
  // Caught by their base, they give the carried code whatever the status was.
  EXPECT_EQ(Translated([] { throw KernalDriverException(); }, VORN_EEPROM_BAD),
            VORN_DRIVER_TOO_OLD);
  // The carried code wins even when the status so far is VORN_OK.
  EXPECT_EQ(Translated([] { throw NotSupportedException(); }, VORN_OK), VORN_NOT_AVAILABLE);
  EXPECT_EQ(Translated([] { throw NullArgumentException(); }, VORN_OK), VORN_UNIT_COMMAND_FAILED);
}

}  // namespace
}  // namespace qm207
