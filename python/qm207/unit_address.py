"""Which unit a script means, in the qm207 command's syntax: "ip:ADDRESS[:PORT]",
"usb:SERIAL" or a bare serial that the listing resolves."""

from __future__ import annotations

from dataclasses import dataclass

MAX_SERIAL_LENGTH = 10
_FORMS = "ip:ADDRESS[:PORT], usb:SERIAL or a serial"


@dataclass(frozen=True)
class UnitAddress:
    kind: str  # "ip", "usb" or "serial"
    address: str = ""  # ip: dotted IPv4 address, with ":PORT" when one was given
    serial: str = ""  # usb and serial

    def text(self) -> str:
        """As the script wrote it, for messages."""
        if self.kind == "ip":
            return "ip:" + self.address
        if self.kind == "usb":
            return "usb:" + self.serial
        return self.serial


def _number(text: str, largest: int) -> bool:
    return 0 < len(text) <= 5 and text.isascii() and text.isdigit() and int(text) <= largest


def _is_dotted_address(text: str) -> bool:
    parts = text.split(".")
    return len(parts) == 4 and all(_number(part, 255) for part in parts)


def _is_serial(text: str) -> bool:
    try:
        text.encode("cp1250")  # the unit's character set
    except UnicodeEncodeError:
        return False
    return 0 < len(text) <= MAX_SERIAL_LENGTH and not any(
        c <= " " or c in ":,[]\x7f" for c in text)


def _bad(text: str, why: str, hint: str = _FORMS) -> ValueError:
    return ValueError(f"unit '{text}': {why} (use {hint})")


def parse_unit_address(text: str) -> UnitAddress:
    """The unit named by ``text``; ValueError with the right form for anything else."""
    if text.startswith("ip:"):
        rest = text[3:]
        address, colon, port = rest.partition(":")
        if not _is_dotted_address(address):
            raise _bad(text, "not a dotted IPv4 address",
                       "ip:192.168.1.207 or ip:192.168.1.207:5000")
        if colon and (not _number(port, 65535) or int(port) == 0):
            raise _bad(text, "the port must be a number from 1 to 65535", "ip:192.168.1.207:5000")
        return UnitAddress("ip", address=rest)
    if text.startswith("usb:"):
        if not _is_serial(text[4:]):
            raise _bad(text, "a serial is 1 to 10 characters without blanks or ':'", "usb:SERIAL")
        return UnitAddress("usb", serial=text[4:])
    if _is_dotted_address(text.partition(":")[0]):
        raise _bad(text, "an address needs the ip: prefix", "ip:" + text)
    if not _is_serial(text):
        raise _bad(text, "not a unit name")
    return UnitAddress("serial", serial=text)
