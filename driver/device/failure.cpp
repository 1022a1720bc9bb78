/*
 * Maps a thrown failure to a status: fixed texts are looked up by their characters in one table,
 * and exceptions give the code they carry.
 */
#include "device/failure.h"

#include <array>
#include <new>
#include <utility>

namespace qm207 {

VornStatus StatusOfFailureText(std::string_view text) {
  static constexpr std::array<std::pair<FailureText, VornStatus>, 11> kTable{{
      {kDriverVersionTooOld, VORN_DRIVER_TOO_OLD},
      {kInvalidEeprom, VORN_EEPROM_BAD},
      {kNoFirmware, VORN_UNIT_COMMAND_FAILED},
      {kReadEepromFailed, VORN_EEPROM_BAD},
      {kReadEepromCommandFailed, VORN_UNIT_COMMAND_FAILED},
      {kInvalidEepromChecksum, VORN_EEPROM_BAD},
      {kBroadcastSendFailed, VORN_SOCKET_FAILED},
      {kBroadcastFailed, VORN_SOCKET_FAILED},
      {kInvalidSocket, VORN_SOCKET_FAILED},
      {kSocketStartupFailed, VORN_SOCKET_STARTUP_FAILED},
      {kSocketBindFailed, VORN_SOCKET_FAILED},
  }};
  for (const auto &[failure, status] : kTable) {
    // Compares contents, not addresses, so any text equal to an entry matches; several texts share
    // one status.
    if (text == failure.text) return status;
  }
  return VORN_OK;
}

VornStatus TranslateCurrentFailure(VornStatus statusSoFar, VornStatus ifStillOk) noexcept {
  VornStatus status = statusSoFar;
  try {
    // Rethrows the failure being handled so the catch clauses below can sort it by type.
    throw;
  } catch (const FailureText &failure) {
    // A null text is compared as empty, so it finds no entry and the status reached so far stands.
    if (const VornStatus known = StatusOfFailureText(failure.text ? failure.text : "")) {
      status = known;
    }
  } catch (const VornException &failure) {
    status = failure.Code();
  } catch (...) {
    // Not ours to name (no memory, no thread): the status reached so far stands.
  }
  return status == VORN_OK ? ifStillOk : status;
}

}  // namespace qm207
