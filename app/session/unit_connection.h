// The application's side of the connection to one QM-207 unit through the UsbQm207 library:
// its address, the handle, the status of the last library call and what the unit told about
// itself. One per run of the program, made by main() and handed to the windows that use the unit.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

// The built-in address of the networked unit ("a.b.c.d:port"); --unit overrides it.
QString DefaultUnitAddress();

// Checks an address given on the command line: a dotted IPv4 address, a colon and a decimal
// port (1 to 65535), at most 19 characters. Returns an empty text when it is good, else why not.
QString CheckUnitAddress(const QString &address);

class UnitConnection : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // A unit is open and must be closed before the process ends.
  bool isOpen() const { return open_; }
  // "a.b.c.d:port" of the networked unit.
  const QString &address() const { return address_; }
  void setAddress(const QString &address) { address_ = address; }

  // Handle of the open unit; 0 before the first open, kept after close.
  std::int16_t handle() const { return handle_; }
  void setHandle(std::int16_t handle) { handle_ = handle; }
  // Status of the most recent library call.
  std::uint32_t lastStatus() const { return lastStatus_; }
  void setLastStatus(std::uint32_t status) { lastStatus_ = status; }

  // Unit information codes 0 to 6, as last read (an opened project replaces codes 3 and 4).
  const std::array<QString, 7> &info() const { return info_; }
  void setInfo(int code, const QString &text) { info_.at(static_cast<std::size_t>(code)) = text; }
  // Codes 3 and 4 taken at New project, written to project files.
  const QString &deviceVariant() const { return deviceVariant_; }
  const QString &deviceSerial() const { return deviceSerial_; }
  void takeDeviceIdentity();

  // Opens the unit: mode 1 over USB (first free unit), mode 2 over Ethernet at the address.
  // On failure shows "Error code: 3" and returns false; on success sets mains to 50 Hz.
  bool open(int mode);
  // Opens the unit over Ethernet; the only way the main window's commands open it.
  bool testConnection() { return open(2); }
  // Reads the unit information codes 0 to 6.
  void readInfo();
  // Closes the unit named by the handle (also when none is open; the library ignores that).
  void close();

 private:
  QString address_;
  std::int16_t handle_ = 0;
  std::uint32_t lastStatus_ = 0;
  bool open_ = false;
  std::array<QString, 7> info_;
  QString deviceVariant_;
  QString deviceSerial_;
};
