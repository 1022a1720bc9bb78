#include "session/unit_connection.h"

#include <QStringList>
#include <array>
#include <cstring>

#include "UsbQm207.h"
#include "measure/cp1250_text.h"
#include "session/ui_wait.h"
#include "windows/message_window.h"

namespace {
constexpr int kAddressBufferSize = 20;   // the address travels in a 20-byte buffer
constexpr int16_t kInfoBufferSize = 20;  // unit information texts arrive cut to 19 characters
}  // namespace

QString DefaultUnitAddress() {
  return QStringLiteral("192.168.1.207:5000");
}

QString CheckUnitAddress(const QString &address) {
  if (address.size() >= kAddressBufferSize)
    return QStringLiteral("the address is longer than 19 characters");
  const QStringList parts = address.split(':');
  if (parts.size() != 2) return QStringLiteral("expected ADDRESS:PORT");
  auto isNumber = [](const QString &t, int maxDigits, int maxValue) {
    if (t.isEmpty() || t.size() > maxDigits) return false;
    for (QChar c : t)
      if (c < '0' || c > '9') return false;
    return t.toInt() <= maxValue;
  };
  const QStringList octets = parts[0].split('.');
  bool dotted = octets.size() == 4;
  for (const QString &octet : octets) dotted = dotted && isNumber(octet, 3, 255);
  if (!dotted) return QStringLiteral("'%1' is not a dotted IPv4 address").arg(parts[0]);
  if (!isNumber(parts[1], 5, 65535) || parts[1].toInt() == 0)
    return QStringLiteral("'%1' is not a port number (1 to 65535)").arg(parts[1]);
  return QString();
}

void UnitConnection::takeDeviceIdentity() {
  deviceVariant_ = info_[3];
  deviceSerial_ = info_[4];
}

bool UnitConnection::open(int mode) {
  char address[kAddressBufferSize] = {};
  const QByteArray text = address_.toLatin1();
  std::strncpy(address, text.constData(), sizeof address - 1);
  if (mode != 1 && mode != 2) {
    ShowInfoMessage("Invalid input.\n");
    return false;
  }
  // Opening discovers and locks the unit, which takes half a second or more: it runs away from
  // the user-interface thread so the clock and the windows stay alive meanwhile.
  int16_t handle = handle_;
  lastStatus_ = RunKeepingUiAlive([&] {
    return mode == 1 ? UsbQm207OpenUnit(&handle, nullptr)
                     : UsbQm207OpenUnitViaIp(&handle, nullptr, address);
  });
  handle_ = handle;
  if (lastStatus_ != VORN_OK) {
    ShowInfoMessage("Error code: 3");
    return false;
  }
  open_ = true;
  // The unit is asked and its answer awaited: off the user-interface thread as well.
  const int16_t opened = handle_;
  lastStatus_ = RunKeepingUiAlive([opened] { return UsbQm207SetMains(opened, 0); });
  return true;
}

void UnitConnection::readInfo() {
  // One buffer for all seven calls, not cleared between them: a failed call leaves the previous
  // text in the slot. It starts empty, so a failed first call yields an empty text.
  // Some codes may ask the unit itself, so the seven calls run off the user-interface thread,
  // still one after the other.
  const int16_t handle = handle_;
  std::array<QString, 7> texts;
  uint32_t status = lastStatus_;
  RunKeepingUiAlive([&] {
    char buffer[kInfoBufferSize] = {};
    for (uint32_t code = 0; code <= 6; ++code) {
      int16_t required = kInfoBufferSize;
      status = UsbQm207GetUnitInfo(handle, buffer, kInfoBufferSize, &required, code);
      buffer[kInfoBufferSize - 1] = 0;
      // The unit's texts (serial, calibration date) are its own 8-bit Windows-1250 bytes.
      texts[code] = QString::fromStdString(Cp1250ToUtf8(buffer));
    }
  });
  lastStatus_ = status;
  info_ = texts;
}

void UnitConnection::close() {
  const int16_t handle = handle_;
  // Closing says goodbye to the unit and joins the library's threads: also kept off the
  // user-interface thread.
  RunKeepingUiAlive([handle] { UsbQm207CloseUnit(handle); });
  open_ = false;
}
