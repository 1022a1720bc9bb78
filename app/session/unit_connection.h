// The application's side of the connection to one QM-207 unit through the UsbQm207 library.
// Every library status lands in appState().LastStatus; the handle in appState().DeviceHandle.
#pragma once

#include <QString>

// The built-in address of the networked unit ("a.b.c.d:port"); --unit overrides it.
QString DefaultUnitAddress();

// Checks an address given on the command line: a dotted IPv4 address, a colon and a decimal
// port (1 to 65535), at most 19 characters. Returns an empty text when it is good, else why not.
QString CheckUnitAddress(const QString &address);

// Opens the unit: mode 1 over USB (first free unit), mode 2 over Ethernet at the unit address.
// On failure shows "Error code: 3" and returns false; on success sets mains to 50 Hz.
bool OpenDevice(int mode);

// Opens the unit over Ethernet; the only way the main window's commands open it.
bool TestConnection();

// Reads the unit information codes 0 to 6 into appState().UnitInfo.
void ReadUnitInfo();

// Closes the unit named by DeviceHandle (also when none is open; the library ignores that).
void CloseDevice();
