"""The units the library can reach, from its listing text."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import List, Optional

from . import _library
from ._status import VORN_OK
from .errors import Qm207Error

TRANSPORT_USB = 1
TRANSPORT_ETHERNET = 2
_LISTING_SIZE = 32 * 1024


@dataclass(frozen=True)
class UnitInfo:
    """A free unit: ``transport`` "usb" or "ethernet"; a network unit's address and port."""

    transport: str
    serial: str
    address: Optional[str] = None
    port: Optional[int] = None

    def unit_text(self) -> str:
        """How to name this unit to :func:`qm207.open`."""
        if self.transport == "usb":
            return "usb:" + self.serial
        return f"ip:{self.address}:{self.port}"


def _parse_entry(entry: str) -> Optional[UnitInfo]:
    if entry.startswith("USB:"):
        return UnitInfo("usb", entry[4:]) if len(entry) > 4 else None
    # IP:SERIAL[ADDRESS:PORT:LOCK], the lock text empty.
    if not entry.startswith("IP:") or not entry.endswith("]"):
        return None
    serial, bracket, where = entry[3:-1].partition("[")
    address, _, port = where.rpartition(":")[0].rpartition(":")
    if not serial or not bracket or not address or not port.isdigit():
        return None
    return UnitInfo("ethernet", serial, address, int(port))


def parse_listing(text: str) -> List[UnitInfo]:
    """The units in "USB:SERIAL,IP:SERIAL[ADDRESS:PORT:],..."; entries of another shape are
    left out."""
    return [unit for unit in map(_parse_entry, text.split(",")) if unit is not None]


def list_units(usb: bool = True, ethernet: bool = True) -> List[UnitInfo]:
    """Every free unit of the transports asked for, USB units first.

    Network units are found by a broadcast probe; the library's QM207_BROADCAST_ADDRESS and
    QM207_DISCOVERY_PORT settings point it elsewhere. Raises :class:`Qm207Error` when the
    listing fails.
    """
    transports = (TRANSPORT_USB if usb else 0) | (TRANSPORT_ETHERNET if ethernet else 0)
    if not transports:
        return []
    text = ctypes.create_string_buffer(_LISTING_SIZE)
    length = ctypes.c_uint32(_LISTING_SIZE)
    status = _library.library().UsbQm207Enumerate(text, ctypes.byref(length), transports)
    if status != VORN_OK:
        raise Qm207Error(status, "listing the units failed")
    return parse_listing(text.value.decode("cp1250"))
