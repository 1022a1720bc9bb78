"""An open unit: configure its channels and mains rejection, read values in physical units,
ask for its information; closed (its lock given back) by close() or at the end of a with
block."""

from __future__ import annotations

import ctypes
import threading
from dataclasses import dataclass
from types import TracebackType
from typing import Dict, List, Optional, Type, Union

from . import _library
from ._status import (VORN_COMMS_FAILED, VORN_NO_SAMPLES, VORN_NOT_CONNECTED, VORN_OK,
                      VORN_UNIT_BUSY, VORN_UNIT_NOT_FOUND, VORN_UNKNOWN_HANDLE,
                      VORN_VALUE_NOT_NEW)
from .errors import ContactLost, NoReading, Qm207Error, UnitBusy, UnitNotFound
from .listing import UnitInfo, list_units
from .modes import MODES, ChannelModeKind, convert, find_mode
from .unit_address import UnitAddress, parse_unit_address

# Unit-information codes by the names the qm207 command's JSON gives them.
INFO_CODES: Dict[str, int] = {
    "library_version": 0,
    "hardware_version": 1,
    "eeprom_version": 2,
    "connection": 3,
    "serial": 4,
    "calibration_date": 5,
    "driver_version": 6,
    "mac_address": 11,
}

_ERRORS: Dict[int, Type[Qm207Error]] = {
    VORN_UNIT_NOT_FOUND: UnitNotFound,
    VORN_UNIT_BUSY: UnitBusy,
    VORN_NOT_CONNECTED: ContactLost,
    VORN_COMMS_FAILED: ContactLost,
    VORN_NO_SAMPLES: NoReading,
}


def _error(status: int, context: str) -> Qm207Error:
    return _ERRORS.get(status, Qm207Error)(status, context)


@dataclass(frozen=True)
class Reading:
    """One reading of a channel.

    ``value`` is in ``unit`` ("°C", "Ohm", "mV"; "" for a channel that is off), ``raw`` the
    library's integer, ``status`` 0 or 280 (VORN_VALUE_NOT_NEW), and ``new`` tells whether a
    conversion arrived since the channel's previous reading (otherwise the value is repeated).
    """

    value: float
    unit: str
    raw: int
    status: int
    new: bool


@dataclass(frozen=True)
class IpDetails:
    """A unit's network settings: a USB unit's stored ones, a network unit's own address."""

    enabled: bool
    address: str
    port: int


class Unit:
    """An open unit. Calls from several threads on one Unit take turns; a closed Unit raises
    :class:`Qm207Error` with status 12 (VORN_UNKNOWN_HANDLE) and never reaches a unit that was
    opened later under the same handle."""

    def __init__(self, handle: int, name: str) -> None:
        self._handle = handle
        self._name = name
        self._open = True
        self._lock = threading.Lock()
        self._modes: List[ChannelModeKind] = [MODES["off"]] * 4  # the library starts them off

    @property
    def name(self) -> str:
        """The unit as it was named to :func:`qm207.open`."""
        return self._name

    @property
    def handle(self) -> int:
        """The library's handle, for calls the package does not wrap."""
        return self._handle

    @property
    def closed(self) -> bool:
        return not self._open

    def __repr__(self) -> str:
        return f"<qm207.Unit {self._name}{' closed' if self.closed else ''}>"

    def _check_open(self) -> None:
        if not self._open:
            raise Qm207Error(VORN_UNKNOWN_HANDLE, f"unit {self._name} is closed")

    def configure(self, channel: int, mode: str, wires: int = 4) -> None:
        """Sets channel 1 to 4 to measure in ``mode``, one of the qm207 command's mode names
        (pt100, pt1000, ntc, ohm375, ohm10k, mv-se, mv-diff, mv115-se, mv115-diff, off).
        ``wires`` (2, 3 or 4) applies to the temperature and resistance modes. ValueError for
        a wrong channel, mode or wire count; :class:`Qm207Error` when the library refuses."""
        if channel not in (1, 2, 3, 4):
            raise ValueError(f"channel {channel!r}: the channel must be 1, 2, 3 or 4")
        kind = find_mode(mode)
        if kind.chooses_wires and wires not in (2, 3, 4):
            raise ValueError(f"wires {wires!r}: the wire count must be 2, 3 or 4")
        if not kind.chooses_wires and wires != 4:
            raise ValueError(f"mode {kind.name} has no wire count")
        sent = wires if kind.chooses_wires else kind.fixed_wires
        with self._lock:
            self._check_open()
            status = _library.library().UsbQm207SetChannel(self._handle, channel, kind.data_type,
                                                           sent)
            if status != VORN_OK:
                raise _error(status, f"unit {self._name}: setting channel {channel} to "
                             f"{kind.name} failed")
            self._modes[channel - 1] = kind

    def mains(self, hertz: int) -> None:
        """Rejects mains interference of 50 or 60 Hz (the unit starts at 50)."""
        if hertz not in (50, 60):
            raise ValueError(f"mains {hertz!r}: the mains frequency must be 50 or 60")
        with self._lock:
            self._check_open()
            status = _library.library().UsbQm207SetMains(self._handle, 1 if hertz == 60 else 0)
            if status != VORN_OK:
                raise _error(status, f"unit {self._name}: setting the mains frequency failed")

    def read(self, channel: int, filtered: bool = False) -> Reading:
        """The newest (or with ``filtered`` the library's filtered) value of channel 1 to 4,
        or 5 to 8 for the second input of a single-ended channel, in physical units.

        Raises :class:`NoReading` when the channel has no value (off, no conversion yet, out
        of range), :class:`ContactLost` when the unit stopped answering."""
        if channel not in range(1, 9):
            raise ValueError(f"channel {channel!r}: the channel must be 1 to 8")
        raw = ctypes.c_int32(0)
        with self._lock:
            self._check_open()
            status = _library.library().UsbQm207GetValue(self._handle, channel,
                                                         ctypes.byref(raw), 1 if filtered else 0)
            kind = self._modes[(channel - 1) % 4]
        if status in (VORN_COMMS_FAILED, VORN_NOT_CONNECTED):
            raise _error(status, f"unit {self._name} lost on channel {channel}")
        if status not in (VORN_OK, VORN_VALUE_NOT_NEW):
            raise _error(status, f"unit {self._name}: reading channel {channel} failed")
        return Reading(convert(raw.value, kind), kind.unit, raw.value, status,
                       status == VORN_OK)

    def info(self) -> Dict[str, str]:
        """The unit-information texts the library has for this unit, by name: library_version,
        hardware_version, eeprom_version, connection, serial, calibration_date,
        driver_version, mac_address."""
        texts: Dict[str, str] = {}
        text = ctypes.create_string_buffer(256)
        required = ctypes.c_int16(0)
        with self._lock:
            self._check_open()
            for key, code in INFO_CODES.items():
                status = _library.library().UsbQm207GetUnitInfo(
                    self._handle, text, len(text), ctypes.byref(required), code)
                if status == VORN_OK:
                    texts[key] = text.value.decode("cp1250")  # the unit's texts are Windows-1250
        return texts

    def ip_details(self) -> IpDetails:
        """The unit's network settings (read only)."""
        enabled = ctypes.c_int16(0)
        address = ctypes.create_string_buffer(64)
        length = ctypes.c_uint16(len(address))
        port = ctypes.c_uint16(0)
        with self._lock:
            self._check_open()
            status = _library.library().UsbQm207IpDetails(
                self._handle, ctypes.byref(enabled), address, ctypes.byref(length),
                ctypes.byref(port), 0)
        if status != VORN_OK:
            raise _error(status, f"unit {self._name}: reading the network settings failed")
        return IpDetails(enabled.value != 0, address.value.decode("cp1250"), port.value)

    def close(self) -> None:
        """Closes the unit and gives its lock back; a later close does nothing."""
        with self._lock:
            if not self._open:
                return
            self._open = False
            _library.library().UsbQm207CloseUnit(self._handle)

    def __enter__(self) -> "Unit":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()

    def __del__(self) -> None:
        # A Unit dropped without close() would hold the unit's lock until the process ends.
        try:
            self.close()
        except Exception:
            pass


def _busy(name: str, status: int) -> UnitBusy:
    return UnitBusy(status, f"unit {name} is busy: it is in use by another program or computer")


def _open_ip(unit: UnitAddress) -> int:
    # The listing shows only free units: one that is listed and still fails to open is busy.
    listed = list_units(usb=False)
    free = any(f"{u.address}:{u.port}" == unit.address or u.address == unit.address
               for u in listed)
    handle = ctypes.c_int16(0)
    status = _library.library().UsbQm207OpenUnitViaIp(ctypes.byref(handle), None,
                                                      unit.address.encode("ascii"))
    if status == VORN_UNIT_NOT_FOUND and free:
        raise _busy(unit.text(), status)
    if status == VORN_UNIT_NOT_FOUND:
        raise UnitNotFound(status, f"no free unit answers at {unit.address} (it is off, "
                           "unreachable or in use by another computer)")
    if status != VORN_OK:
        raise _error(status, f"cannot open unit {unit.text()}")
    return handle.value


def _open_by_serial(unit: UnitAddress) -> int:
    listed = list_units(usb=True, ethernet=unit.kind != "usb")
    # The library compares a USB serial in upper case, a network unit's as given.
    found = next((u for u in listed
                  if u.serial == (unit.serial.upper() if u.transport == "usb" else unit.serial)),
                 None)
    if found is None:
        serials = ", ".join(u.serial for u in listed) or "none"
        raise UnitNotFound(VORN_UNIT_NOT_FOUND,
                           f"unknown unit {unit.text()}: no free unit with that serial is "
                           "reachable; it is not connected, or another program or computer is "
                           f"using it (free units: {serials})")
    handle = ctypes.c_int16(0)
    serial = unit.serial.encode("cp1250")
    if found.transport == "usb":
        status = _library.library().UsbQm207OpenUnit(ctypes.byref(handle), serial)
    else:
        status = _library.library().UsbQm207OpenUnitViaIp(
            ctypes.byref(handle), serial, f"{found.address}:{found.port}".encode("ascii"))
    if status == VORN_UNIT_NOT_FOUND:
        raise _busy(unit.text(), status)
    if status != VORN_OK:
        raise _error(status, f"cannot open unit {unit.text()}")
    return handle.value


def open_unit(unit: Union[str, UnitInfo]) -> Unit:
    """Opens a unit named as to the qm207 command: "ip:ADDRESS[:PORT]", "usb:SERIAL" or a
    serial from the listing (USB or network), or a :class:`UnitInfo` from
    :func:`qm207.list_units`.

    ValueError for a malformed name; :class:`UnitNotFound` when no free unit by that name is
    reachable, :class:`UnitBusy` when another program or computer holds it, and
    :class:`Qm207Error` for other failures."""
    text = unit.unit_text() if isinstance(unit, UnitInfo) else unit
    address = parse_unit_address(text)
    handle = _open_ip(address) if address.kind == "ip" else _open_by_serial(address)
    return Unit(handle, address.text())
