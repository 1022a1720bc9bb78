"""The package against simulated units on loopback: listing, opening by every form of name,
configuring and reading every channel kind, and the failures a script meets."""

from __future__ import annotations

import os
import re
import subprocess
import sys
import threading
import time

import pytest

from conftest import ROOT, await_reading

import qm207


def test_lists_the_usb_unit_first_then_the_network_unit(bench):
    assert qm207.list_units() == [
        qm207.UnitInfo("usb", bench.usb_serial),
        qm207.UnitInfo("ethernet", bench.ethernet_serial, "127.0.0.2",
                       int(bench.ethernet_address.split(":")[1])),
    ]
    assert [u.transport for u in qm207.list_units(usb=False)] == ["ethernet"]
    assert [u.transport for u in qm207.list_units(ethernet=False)] == ["usb"]


def test_opens_by_every_form_of_name_and_tells_what_the_unit_is(bench):
    ethernet = {"connection": "QM207 (Ethernet)", "serial": bench.ethernet_serial}
    usb = {"connection": "QM207 (USB)", "serial": bench.usb_serial}
    names = [("ip:" + bench.ethernet_address, ethernet), (bench.ethernet_serial, ethernet),
             ("usb:" + bench.usb_serial.lower(), usb), (bench.usb_serial, usb),
             (qm207.list_units(usb=False)[0], ethernet)]
    for name, expected in names:
        with qm207.open(name) as unit:
            info = unit.info()
            assert {key: info[key] for key in expected} == expected, name
            assert info["library_version"] == "1.0.0"
            details = unit.ip_details()
            if expected is ethernet:
                assert details == qm207.IpDetails(True, *bench.ethernet_address.split(":")[:1],
                                                  int(bench.ethernet_address.split(":")[1]))
        assert unit.closed


def test_reads_every_channel_kind_in_physical_units_within_the_noise(bench):
    # (channel, mode, wires, expected value, bound, unit)
    runs = [
        [(1, "pt100", 4, 21.5, 0.012, "°C"), (2, "ohm375", 2, 109.73, 0.002, "Ohm"),
         (3, "ohm10k", 4, 1000.0, 0.5, "Ohm"), (4, "mv-diff", 4, 12.5, 0.01, "mV")],
        [(1, "pt1000", 4, 21.5, 0.012, "°C"), (3, "ntc", 2, qm207.ntc_temperature(1.0), 0.01,
                                                "°C"), (4, "mv115-diff", 4, 12.5, 0.01, "mV")],
    ]
    with qm207.open(bench.ethernet_serial) as unit:
        unit.mains(60)
        for run in runs:
            for channel, mode, wires, *_ in run:
                unit.configure(channel, mode, wires)
            for channel, mode, wires, expected, bound, unit_text in run:
                reading = await_reading(unit, channel)
                assert reading.unit == unit_text and reading.status == 0, mode
                assert abs(reading.value - expected) <= bound, (mode, reading)
            # No conversion in between: the value is repeated and marked as not new.
            first, again = unit.read(1, filtered=True), unit.read(1, filtered=True)
            if not again.new:
                assert again.status == 0x118 and again.value == first.value


def test_reads_both_inputs_of_a_single_ended_channel(bench):
    with bench.start("single-ended", "--address", "127.0.0.5", "--serial", "SE00000001",
                     "--channel", "2,se,40,second=30") as _, qm207.open("SE00000001") as unit:
        for mode in ("mv-se", "mv115-se"):
            unit.configure(2, mode)
            first, second = await_reading(unit, 2), await_reading(unit, 6)
            assert first.unit == second.unit == "mV"
            assert abs(first.value - 40) <= 0.01, (mode, first)
            assert abs(second.value - 30) <= 0.01, (mode, second)
        with pytest.raises(qm207.Qm207Error) as error:
            unit.configure(2, "pt100")
            unit.read(6)
        assert error.value.name == "VORN_BAD_CHANNEL"


def test_calls_from_several_threads_on_one_unit_take_turns(bench):
    failures = []

    def read_many(unit: qm207.Unit) -> None:
        try:
            for _ in range(40):
                unit.read(2)
        except Exception as error:  # a concurrent call must not fail with VORN_UNIT_BUSY
            failures.append(error)

    with qm207.open("usb:" + bench.usb_serial) as unit:
        unit.configure(2, "ohm375")
        await_reading(unit, 2)
        threads = [threading.Thread(target=read_many, args=(unit,)) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=20)
    assert failures == []


def test_wrong_arguments_are_refused_before_the_unit_is_asked(bench):
    with qm207.open("usb:" + bench.usb_serial) as unit:
        for call, message in [
            (lambda: unit.configure(5, "pt100"), "the channel must be 1, 2, 3 or 4"),
            (lambda: unit.configure(1, "pt99"), "unknown mode 'pt99'; modes: pt100, pt1000"),
            (lambda: unit.configure(1, "ntc", 5), "the wire count must be 2, 3 or 4"),
            (lambda: unit.configure(1, "mv-se", 2), "mode mv-se has no wire count"),
            (lambda: unit.mains(55), "the mains frequency must be 50 or 60"),
            (lambda: unit.read(9), "the channel must be 1 to 8"),
        ]:
            with pytest.raises(ValueError, match=message):
                call()
        with pytest.raises(qm207.NoReading) as error:
            unit.read(3)  # off
        assert (error.value.status, error.value.name) == (37, "VORN_NO_SAMPLES")


def test_an_unknown_unit_is_not_found(bench):
    for name, message in [
        ("NOSUCH0001", "unknown unit NOSUCH0001: no free unit with that serial is reachable"),
        ("usb:NOSUCH", f"(free units: {bench.usb_serial})"),
        ("ip:127.0.0.9:5000", "no free unit answers at 127.0.0.9:5000"),
    ]:
        with pytest.raises(qm207.UnitNotFound, match=re.escape(message)) as error:
            qm207.open(name)
        assert error.value.status == 3 and error.value.name == "VORN_UNIT_NOT_FOUND"


HOLDER = """
import sys, qm207
with qm207.open(sys.argv[1]):
    print("open", flush=True)
    sys.stdin.read()
"""


def test_a_unit_held_elsewhere_is_busy_or_out_of_reach_until_it_is_let_go(bench):
    # A USB unit another process holds is locked for that process and left out of the
    # listing, so it cannot be told from an unplugged one: not found, with the likely reason.
    environment = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, "usb:" + bench.usb_serial],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                              env=environment)
    try:
        assert holder.stdout.readline() == "open\n"
        for name in ("usb:" + bench.usb_serial, bench.usb_serial):
            with pytest.raises(qm207.UnitNotFound, match=re.escape(
                    f"unknown unit {name}: no free unit with that serial is reachable; it is not "
                    "connected, or another program or computer is using it")):
                qm207.open(name)
    finally:
        holder.communicate("", timeout=20)
    assert holder.returncode == 0
    with qm207.open(bench.usb_serial):
        pass

    # A network unit is locked to a computer: one that refuses the lock while it is listed
    # is held by another computer.
    with bench.start("held", "--address", "127.0.0.4", "--serial", "HELD000001",
                     "--refuse-lock") as held:
        for name in ("HELD000001", "ip:" + held.ethernet()["HELD000001"]):
            with pytest.raises(qm207.UnitBusy, match=re.escape(
                    f"unit {name} is busy: it is in use by another program or computer: "
                    "3 VORN_UNIT_NOT_FOUND: ")) as error:
                qm207.open(name)
            assert error.value.status == 3


def test_a_unit_that_goes_silent_reports_contact_lost(bench):
    with bench.start("silent", "--address", "127.0.0.3", "--serial", "SILENT0001",
                     "--silent-after", "20") as _, qm207.open("SILENT0001") as unit:
        unit.configure(1, "pt100")
        deadline = time.monotonic() + 15  # the keep-alive notices within two of its 3 s periods
        with pytest.raises(qm207.ContactLost) as error:
            while time.monotonic() < deadline:
                try:
                    unit.read(1)
                except qm207.NoReading:
                    pass
                time.sleep(0.05)
        assert str(error.value) == ("unit SILENT0001 lost on channel 1: 7 VORN_COMMS_FAILED: "
                                    "the unit stopped answering")
        assert (error.value.status, error.value.name) == (7, "VORN_COMMS_FAILED")


def test_the_with_block_closes_the_unit_when_it_raises(bench):
    with pytest.raises(RuntimeError):
        with qm207.open(bench.ethernet_serial) as unit:
            unit.configure(1, "pt100")
            raise RuntimeError("script failed")
    assert unit.closed
    with pytest.raises(qm207.Qm207Error, match="unit SIM0000001 is closed: 12 VORN_UNKNOWN_HANDLE"):
        unit.read(1)
    unit.close()  # a second close does nothing
    # The unit's lock was given back: it opens again, also from another process.
    environment = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
    reopen = f"import qm207; qm207.open({bench.ethernet_serial!r}).close()"
    subprocess.run([sys.executable, "-c", reopen], env=environment, check=True, timeout=20)
