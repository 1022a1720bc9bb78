"""Every library status with its name and the sentence the qm207 command prints for it."""

from __future__ import annotations

from typing import Dict, Tuple

VORN_OK = 0
VORN_UNIT_NOT_FOUND = 3
VORN_NOT_CONNECTED = 6
VORN_COMMS_FAILED = 7
VORN_UNKNOWN_HANDLE = 12
VORN_NO_SAMPLES = 37
VORN_UNIT_BUSY = 67
VORN_VALUE_NOT_NEW = 0x118

# Kept equal to the command-line tool's table; a test compares the two.
STATUSES: Dict[int, Tuple[str, str]] = {
    0: ("VORN_OK", "success"),
    3: ("VORN_UNIT_NOT_FOUND", "no free unit matched, or opening it failed on the way"),
    4: ("VORN_UNIT_COMMAND_FAILED",
        "the unit did not carry out a firmware or calibration-memory command"),
    6: ("VORN_NOT_CONNECTED", "the unit's network connection is gone"),
    7: ("VORN_COMMS_FAILED", "the unit stopped answering"),
    9: ("VORN_DRIVER_TOO_OLD", "the USB kernel driver is too old"),
    10: ("VORN_EEPROM_BAD",
         "the unit's calibration memory could not be read or fails its checksum"),
    11: ("VORN_OS_UNSUPPORTED", "the operating system is too old"),
    12: ("VORN_UNKNOWN_HANDLE", "the unit is not open"),
    13: ("VORN_BAD_ARGUMENT", "a wire count or action outside the allowed range"),
    16: ("VORN_BAD_CHANNEL", "no such channel in this mode"),
    22: ("VORN_NULL_ARGUMENT", "a required argument was missing"),
    37: ("VORN_NO_SAMPLES",
         "the channel has no reading (none yet, or outside the conversion range)"),
    41: ("VORN_BAD_INFO_CODE", "the unit has no such information"),
    42: ("VORN_INFO_UNAVAILABLE", "information asked of a unit that is not open"),
    63: ("VORN_NOT_AVAILABLE", "not available on this kind of connection"),
    67: ("VORN_UNIT_BUSY", "another call on the unit is in progress"),
    0x109: ("VORN_SOCKET_FAILED", "a network socket could not be created, bound or sent on"),
    0x10A: ("VORN_SOCKET_STARTUP_FAILED", "the network could not be started"),
    0x118: ("VORN_VALUE_NOT_NEW", "no new reading since the last one; the value is repeated"),
}


def status_name(status: int) -> str:
    """"VORN_COMMS_FAILED"; "VORN_STATUS_<n>" for a number the table does not know."""
    entry = STATUSES.get(status)
    return entry[0] if entry else f"VORN_STATUS_{status}"


def status_sentence(status: int) -> str:
    """"the unit stopped answering"."""
    entry = STATUSES.get(status)
    return entry[1] if entry else "a status this tool does not know"


def describe_status(status: int) -> str:
    """"7 VORN_COMMS_FAILED: the unit stopped answering"."""
    return f"{status} {status_name(status)}: {status_sentence(status)}"
