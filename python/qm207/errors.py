"""The exceptions of the package: a library status, with the qm207 command's words for it."""

from __future__ import annotations

from ._status import describe_status, status_name, status_sentence


class Qm207Error(Exception):
    """A call on the library failed with a status.

    ``status`` is the library's number, ``name`` its name ("VORN_COMMS_FAILED") and
    ``sentence`` what it means ("the unit stopped answering"). The message is the one the
    ``qm207`` command prints, e.g. "unit SIM0000001 lost on channel 1: 7 VORN_COMMS_FAILED:
    the unit stopped answering".
    """

    def __init__(self, status: int, context: str) -> None:
        self.status = status
        self.name = status_name(status)
        self.sentence = status_sentence(status)
        self.context = context
        described = describe_status(status)
        super().__init__(f"{context}: {described}" if context else described)


class UnitNotFound(Qm207Error):
    """No free unit by that name or at that address can be reached."""


class UnitBusy(Qm207Error):
    """The unit is in use by another program or computer, or another thread's call on it is
    in progress."""


class ContactLost(Qm207Error):
    """The unit stopped answering; it stays lost until it is closed and opened again."""


class NoReading(Qm207Error):
    """The channel has no reading yet, is off, or its reading is outside the conversion range."""
