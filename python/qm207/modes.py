"""The channel modes by the qm207 command's names, and the conversion of the library's integer
readings into the physical units of a mode (the same conversion as the application's)."""

from __future__ import annotations

import struct
from dataclasses import dataclass
from typing import Dict, Tuple, Union


@dataclass(frozen=True)
class ChannelModeKind:
    """A mode a channel can measure in."""

    name: str  # "pt100", "mv115-diff", ...
    data_type: int  # sent to the unit
    chooses_wires: bool  # 2, 3 or 4 wires can be chosen; otherwise sent as fixed below
    fixed_wires: int
    unit: str  # "°C", "Ohm", "mV", or "" when off
    summary: str


_KINDS: Tuple[ChannelModeKind, ...] = (
    ChannelModeKind("pt100", 1, True, 0, "°C", "PT100 platinum sensor, degrees Celsius"),
    ChannelModeKind("pt1000", 2, True, 0, "°C", "PT1000 platinum sensor, degrees Celsius"),
    ChannelModeKind("ntc", 4, True, 0, "°C", "NTC thermistor, degrees Celsius"),
    ChannelModeKind("ohm375", 3, True, 0, "Ohm", "resistance 0 - 375 Ohm"),
    ChannelModeKind("ohm10k", 4, True, 0, "Ohm", "resistance 0 - 10 kOhm"),
    ChannelModeKind("mv-se", 8, False, 4, "mV", "single-ended voltage 0 - 2500 mV"),
    ChannelModeKind("mv-diff", 6, False, 4, "mV", "differential voltage 0 - 2500 mV"),
    ChannelModeKind("mv115-se", 7, False, 4, "mV", "single-ended voltage 0 - 115 mV"),
    ChannelModeKind("mv115-diff", 5, False, 4, "mV", "differential voltage 0 - 115 mV"),
    ChannelModeKind("off", 0, False, 0, "", "channel switched off"),
)

MODES: Dict[str, ChannelModeKind] = {kind.name: kind for kind in _KINDS}


def find_mode(name: str) -> ChannelModeKind:
    """The mode of that name; ValueError naming every mode for anything else."""
    try:
        return MODES[name]
    except KeyError:
        raise ValueError(f"unknown mode {name!r}; modes: {', '.join(MODES)}") from None


def _single(value: float) -> float:
    return struct.unpack("f", struct.pack("f", value))[0]


# The unit's fit; two of its coefficients are single-precision constants, kept as such so the
# results match the values users have on record.
_NTC = (109.1426265835762, 66.33829867839813, 17.90122497081757, _single(2.48284),
        0.1544966716319323, _single(0.00079207786), 0.0002320784551557154)


def ntc_temperature(kilo_ohms: float) -> float:
    """Temperature in degrees Celsius of an NTC thermistor of that resistance in kOhm."""
    x = kilo_ohms
    c0, c1, c2, c3, c4, c5, c6 = _NTC
    total = c0 - c1 * x + c2 * x**2 - c3 * x**3 + c4 * x**4 - c5 * x**5 - c6 * x**6
    return x * total - 0.1


def convert(raw: int, mode: Union[str, ChannelModeKind]) -> float:
    """A raw reading of the library in the physical unit of ``mode`` (a mode or its name):
    thousandths of a degree or of an ohm, micro- or hundred-thousandths of the unit by the data
    type; 0.0 when off."""
    if isinstance(mode, str):
        mode = find_mode(mode)
    kind = mode.data_type
    if kind == 0:
        return 0.0
    if kind == 4 and mode.unit == "°C":
        return ntc_temperature(raw / 1_000_000)
    if kind in (1, 2, 4):
        return raw / 1_000
    if kind in (3, 5, 7):
        return raw / 1_000_000
    return raw / 100_000
