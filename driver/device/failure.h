// Failures inside the library and their one translation into status codes.
//
// Lower layers throw either a FailureText (one of the fixed texts below, thrown by value) or
// a VornException carrying a status. Only the exports catch them, through
// TranslateCurrentFailure, so every status a caller sees comes from one table.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

#include "UsbQm207.h"

namespace qm207 {

struct FailureText {
  const char *text;
};

// The texts the open and listing functions translate (see StatusOfFailureText).
inline constexpr FailureText kDriverVersionTooOld{"Driver version too old exception"};
inline constexpr FailureText kInvalidEeprom{"Invalid Eeprom exception"};
inline constexpr FailureText kNoFirmware{"No firmware exception"};
inline constexpr FailureText kReadEepromFailed{"Read Eeprom exception"};
inline constexpr FailureText kReadEepromCommandFailed{"Read Eeprom Command exception"};
inline constexpr FailureText kInvalidEepromChecksum{"Invalid Eeprom Checksum"};
inline constexpr FailureText kBroadcastSendFailed{"Failed to send broadcast.\n"};
inline constexpr FailureText kBroadcastFailed{"Exception: Broadcast failed"};
inline constexpr FailureText kInvalidSocket{"Exception: Invalid Socket"};
inline constexpr FailureText kSocketStartupFailed{"Exception: Startup socket"};
inline constexpr FailureText kSocketBindFailed{"Exception: Socket bind failed"};
// Texts outside the table: they leave the status where it was.
inline constexpr FailureText kNullArgument{"Null argument exception"};
inline constexpr FailureText kThreadAlreadyStarted{"Thread already started."};
inline constexpr FailureText kNoRunnable{
    "An object implementing the IRunnable interface required."};
inline constexpr FailureText kMultipleDevicesFound{"Exception: Multple devices found"};
inline constexpr FailureText kInvalidIpPort{"VORN_INVALID_IP_PORT"};

// Status of a fixed text, or 0 when the text is not in the table.
VornStatus StatusOfFailureText(std::string_view text);

// Failure objects: thrown by value, caught by reference.
class VornException : public std::exception {
 public:
  explicit VornException(VornStatus code) : code_(code) {}
  const char *what() const noexcept override { return "unknown"; }
  virtual VornStatus Code() const noexcept { return code_; }

 private:
  VornStatus code_;
};

class KernalDriverException : public VornException {
 public:
  KernalDriverException() : VornException(VORN_DRIVER_TOO_OLD) {}
  const char *what() const noexcept override { return "driver version too old"; }
};

class NullArgumentException : public VornException {
 public:
  NullArgumentException() : VornException(VORN_UNIT_COMMAND_FAILED) {}
  const char *what() const noexcept override { return "null pointer"; }
};

class NotSupportedException : public VornException {
 public:
  NotSupportedException() : VornException(VORN_NOT_AVAILABLE) {}
  const char *what() const noexcept override { return "not supported error"; }
};

// Call only inside a catch block. Turns the failure being handled into a status:
// - a FailureText of the table gives its status; any other text leaves statusSoFar;
// - a VornException gives its carried code;
// - anything else (std::bad_alloc, a thread that could not be made) leaves statusSoFar.
// A failure never reads as success: when the result would be 0, ifStillOk is returned.
VornStatus TranslateCurrentFailure(VornStatus statusSoFar,
                                   VornStatus ifStillOk = VORN_UNIT_NOT_FOUND) noexcept;

}  // namespace qm207
