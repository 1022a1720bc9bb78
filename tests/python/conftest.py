"""Fixtures of the Python package's tests: simulated units (qm207-sim) on loopback, with the
library's discovery pointed at them so that nothing leaves the machine.

The package is imported from python/ of this source tree. The library is the one in
QM207_LIBRARY or the package's own search (installed, then build/); the simulator is
QM207_SIM_PROGRAM or build/sim/qm207-sim."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Dict, Iterator, List

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))

import qm207  # noqa: E402

SIM_PROGRAM = os.environ.get("QM207_SIM_PROGRAM") or str(
    ROOT / os.environ.get("QM207_BUILD_DIR", "build") / "sim" / "qm207-sim")

# What the plain units measure: a platinum sensor at 21.5 °C, a 109.73 Ohm resistance, a
# 1000 Ohm one (an NTC thermistor of 1 kOhm), a 12.5 mV difference with 3 mV on the second
# single-ended input.
SIGNALS = ["--channel", "1,pt,21.5,noise=0.01", "--channel", "2,ohm,109.73,noise=0.001",
           "--channel", "3,ohm,1000", "--channel", "4,diff,12.5,second=3"]


class SimulatedUnits:
    """One qm207-sim process; its lines tell the units' addresses."""

    def __init__(self, arguments: List[str], output: Path) -> None:
        self.output = output
        with open(output, "wb") as out:
            self.process = subprocess.Popen(
                [SIM_PROGRAM, "--command-port", "0", "--broadcast-address", "127.255.255.255",
                 "--interval-ms", "20", *arguments], stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while "ready\n" not in self.text():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"qm207-sim did not get ready: {self.text()}")
            time.sleep(0.02)

    def text(self) -> str:
        return self.output.read_text()

    def ethernet(self) -> Dict[str, str]:
        """Serial -> "ADDRESS:PORT" of every Ethernet unit."""
        return {serial: where for where, serial in
                re.findall(r"^unit \d+: (\S+) serial (\S+)", self.text(), re.M)}

    def discovery_port(self) -> str:
        return re.search(r"discovery port (\d+)", self.text()).group(1)

    def __enter__(self) -> "SimulatedUnits":
        return self

    def __exit__(self, *exception: object) -> None:
        self.stop()

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@dataclass
class Bench:
    """The session's simulated units and the folder they and the library work in."""

    folder: Path
    units: SimulatedUnits
    ethernet_serial: str
    ethernet_address: str  # "127.0.0.2:PORT"
    usb_serial: str
    discovery_port: str

    def start(self, name: str, *arguments: str) -> SimulatedUnits:
        """Another simulator whose units answer the same discovery port."""
        return SimulatedUnits(["--discovery-port", self.discovery_port, *SIGNALS, *arguments],
                              self.folder / f"{name}.out")


@pytest.fixture(scope="session")
def bench() -> Iterator[Bench]:
    folder = Path(tempfile.mkdtemp(prefix="qm207-python-"))
    (folder / "driver").mkdir()
    (folder / "locks").mkdir()
    units = SimulatedUnits(["--address", "127.0.0.2", "--discovery-port", "0", "--usb-units", "1",
                            "--usb-serial", "USB0001", "--usb-driver-dir",
                            str(folder / "driver"), *SIGNALS], folder / "units.out")
    saved = dict(os.environ)
    os.environ.update({
        "QM207_BROADCAST_ADDRESS": "127.255.255.255",
        "QM207_DISCOVERY_PORT": units.discovery_port(),
        "QM207_DISCOVERY_LOCAL_PORT": "0",
        "QM207_DRIVER_DIR": str(folder / "driver"),
        "QM207_LOCK_DIR": str(folder / "locks"),
        "QM207_LIBUSB": "/nonexistent/libusb-1.0.so.0",  # the kernel-driver stand-in alone
    })
    try:
        yield Bench(folder, units, "SIM0000001", units.ethernet()["SIM0000001"], "USB0001",
                    units.discovery_port())
    finally:
        units.stop()
        os.environ.clear()
        os.environ.update(saved)
        shutil.rmtree(folder, ignore_errors=True)


def await_reading(unit: qm207.Unit, channel: int, fresh: int = 2) -> qm207.Reading:
    """The channel's reading once `fresh` new conversions arrived (bounded: 5 s), so that none
    from before its configuration is left."""
    deadline = time.monotonic() + 5
    while True:
        try:
            reading = unit.read(channel)
            if reading.new:
                fresh -= 1
                if fresh <= 0:
                    return reading
        except qm207.NoReading:
            pass
        if time.monotonic() > deadline:
            raise AssertionError(f"no new reading on channel {channel} within 5 s")
        time.sleep(0.03)
