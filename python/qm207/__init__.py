"""QM-207 data loggers from Python: list, open, configure and read units through the UsbQm207
library (``libUsbQm207.so.1``).

The library is taken from the path in ``QM207_LIBRARY``, else the installed
``libUsbQm207.so.1``, else a build tree beside this package's source (``build/`` or
``QM207_BUILD_DIR``)::

    import qm207

    with qm207.open("ip:192.168.1.207:5000") as unit:
        unit.configure(1, "pt100")
        print(unit.read(1))

Everything the package does can be called from several threads; calls on one :class:`Unit`
take turns.
"""

from __future__ import annotations

from ._status import describe_status, status_name, status_sentence
from .errors import ContactLost, NoReading, Qm207Error, UnitBusy, UnitNotFound
from .listing import UnitInfo, list_units
from .modes import MODES, convert, ntc_temperature
from .unit import INFO_CODES, IpDetails, Reading, Unit
from .unit import open_unit as open

__all__ = [
    "ContactLost", "INFO_CODES", "IpDetails", "MODES", "NoReading", "Qm207Error", "Reading",
    "Unit", "UnitBusy", "UnitInfo", "UnitNotFound", "convert", "describe_status",
    "list_units", "ntc_temperature", "open", "status_name", "status_sentence",
]
__version__ = "1.0.0"
