"""What the package shares with the C++ code: the conversion cases (the same file the C++ test
of the shared conversion reads), the status table of the qm207 command and its unit syntax."""

from __future__ import annotations

import csv
import math
import re

import pytest

from conftest import ROOT

import qm207
from qm207 import _status
from qm207.unit_address import parse_unit_address


def conversion_cases():
    with open(ROOT / "tests" / "measure" / "conversion_cases.csv", newline="") as cases:
        lines = [line for line in cases if not line.startswith("#")]
    return [(row["mode"], int(row["raw"]), float(row["expected"]))
            for row in csv.DictReader(lines)]


def test_conversion_agrees_with_the_shared_cases_in_every_mode():
    cases = conversion_cases()
    for mode, raw, expected in cases:
        value = qm207.convert(raw, mode)
        assert math.isclose(value, expected, rel_tol=1e-12, abs_tol=1e-12), (mode, raw, value)
    assert {mode for mode, _, _ in cases} == set(qm207.MODES)


def test_status_table_matches_the_command_line_tool_and_the_header():
    tool = (ROOT / "tools" / "qm207" / "status_text.cpp").read_text()
    entries = re.findall(r'\{(VORN_\w+),\s*"(VORN_\w+)",\s*((?:"[^"]*"\s*)+)\}', tool)
    header = (ROOT / "driver" / "include" / "UsbQm207.h").read_text()
    numbers = {name: int(value, 0) for name, value in
               re.findall(r"^\s*(VORN_\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)", header, re.M)}
    assert len(entries) == len(numbers) > 0
    table = {numbers[constant]: (name, "".join(re.findall(r'"([^"]*)"', sentence)))
             for constant, name, sentence in entries}
    assert table == _status.STATUSES
    assert str(qm207.Qm207Error(7, "unit X lost on channel 1")) == (
        "unit X lost on channel 1: 7 VORN_COMMS_FAILED: the unit stopped answering")
    assert qm207.describe_status(99) == "99 VORN_STATUS_99: a status this tool does not know"


@pytest.mark.parametrize("text, kind, address, serial", [
    ("ip:127.0.0.2", "ip", "127.0.0.2", ""),
    ("ip:127.0.0.2:5000", "ip", "127.0.0.2:5000", ""),
    ("usb:B12S000345", "usb", "", "B12S000345"),
    ("B12S000345", "serial", "", "B12S000345"),
])
def test_unit_names_in_the_commands_syntax(text, kind, address, serial):
    unit = parse_unit_address(text)
    assert (unit.kind, unit.address, unit.serial, unit.text()) == (kind, address, serial, text)


@pytest.mark.parametrize("text, message", [
    ("127.0.0.2:5000", "unit '127.0.0.2:5000': an address needs the ip: prefix "
                       "(use ip:127.0.0.2:5000)"),
    ("ip:127.0.0.2:70000", "the port must be a number from 1 to 65535"),
    ("ip:127.0.0.2:0", "the port must be a number from 1 to 65535"),
    ("ip:127.0.2", "not a dotted IPv4 address"),
    ("usb:", "a serial is 1 to 10 characters"),
    ("ELEVENCHARS", "not a unit name (use ip:ADDRESS[:PORT], usb:SERIAL or a serial)"),
    ("two words", "not a unit name"),
])
def test_malformed_unit_names_say_the_right_form(text, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        qm207.open(text)
