"""Finds and loads libUsbQm207.so.1 once, and declares its ten functions for ctypes."""

from __future__ import annotations

import ctypes
import os
import threading
from pathlib import Path
from typing import List, Optional

SONAME = "libUsbQm207.so.1"

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None

_c_char_p = ctypes.c_char_p
_i16, _u16, _i32, _u32 = ctypes.c_int16, ctypes.c_uint16, ctypes.c_int32, ctypes.c_uint32
_PROTOTYPES = {
    "UsbQm207OpenUnit": [ctypes.POINTER(_i16), _c_char_p],
    "UsbQm207OpenUnitViaIp": [ctypes.POINTER(_i16), _c_char_p, _c_char_p],
    "UsbQm207CloseUnit": [_i16],
    "UsbQm207GetUnitInfo": [_i16, _c_char_p, _i16, ctypes.POINTER(_i16), _u32],
    "UsbQm207SetChannel": [_i16, _i32, _i32, _i16],
    "UsbQm207SetMains": [_i16, _u16],
    "UsbQm207GetValue": [_i16, _i32, ctypes.POINTER(_i32), _i16],
    "UsbQm207Enumerate": [_c_char_p, ctypes.POINTER(_u32), _u32],
    "UsbQm207IpDetails": [_i16, ctypes.POINTER(_i16), _c_char_p, ctypes.POINTER(_u16),
                          ctypes.POINTER(_u16), _u32],
    "UsbQm207ApplyFix": [_u32, _u32],
}


def _build_tree_library() -> Path:
    # The package run from the source tree: python/qm207/ beside the build folder (build/ or
    # QM207_BUILD_DIR, as scripts/run.sh names it).
    root = Path(__file__).resolve().parent.parent.parent
    build = Path(os.environ.get("QM207_BUILD_DIR") or "build")
    return (root / build if not build.is_absolute() else build) / "driver" / SONAME


def _load() -> ctypes.CDLL:
    explicit = os.environ.get("QM207_LIBRARY")
    if explicit:
        # A library named explicitly is the one wanted: no falling back to another.
        return ctypes.CDLL(explicit)
    tried: List[str] = []
    for candidate in (SONAME, str(_build_tree_library())):
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            tried.append(str(error))
    raise OSError("the UsbQm207 library was not found (set QM207_LIBRARY to its path, or install "
                  f"it so that {SONAME} can be loaded): " + "; ".join(tried))


def library() -> ctypes.CDLL:
    """The loaded library, its functions declared; loaded on first use."""
    global _library
    with _lock:
        if _library is None:
            loaded = _load()
            for name, arguments in _PROTOTYPES.items():
                function = getattr(loaded, name)
                function.argtypes = arguments
                function.restype = _u32
            _library = loaded
        return _library
