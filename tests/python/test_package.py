"""The package as a script gets it: where it finds the library, and installing it with pip."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import ROOT

from qm207 import _library

SHOW_LIBRARY = "from qm207 import _library; print(_library.library()._name)"


def run_python(code: str, environment: dict, cwd: Path = ROOT) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-c", code], env=environment, cwd=cwd, text=True,
                          capture_output=True, timeout=60)


def test_finds_the_library_named_then_installed_then_in_the_build_tree(tmp_path):
    built = Path(_library.library()._name).resolve()  # the library these tests run on
    if not built.is_absolute() or not built.exists():
        pytest.skip("the library under test was not loaded from a path")
    base = {key: value for key, value in os.environ.items()
            if key not in ("QM207_LIBRARY", "QM207_BUILD_DIR", "LD_LIBRARY_PATH")}
    base["PYTHONPATH"] = str(ROOT / "python")
    if run_python(SHOW_LIBRARY, dict(base, QM207_BUILD_DIR=str(tmp_path))).returncode == 0:
        pytest.skip("a libUsbQm207.so.1 is installed on this machine")
    build_dir = built.parent.parent  # BUILD/driver/libUsbQm207.so.1
    cases = [
        # A library named explicitly is used, or the failure says so: no other is taken.
        ({"QM207_LIBRARY": str(tmp_path / "missing.so")}, None, str(tmp_path / "missing.so")),
        ({"QM207_LIBRARY": str(built)}, str(built), None),
        # The installed soname, as the dynamic linker finds it.
        ({"LD_LIBRARY_PATH": str(built.parent), "QM207_BUILD_DIR": str(tmp_path)},
         "libUsbQm207.so.1", None),
        # The build tree beside the source.
        ({"QM207_BUILD_DIR": str(build_dir)}, str(build_dir / "driver" / "libUsbQm207.so.1"),
         None),
        ({"QM207_BUILD_DIR": str(tmp_path)}, None, "QM207_LIBRARY"),
    ]
    for settings, loaded, failure in cases:
        result = run_python(SHOW_LIBRARY, dict(base, **settings))
        if loaded:
            assert (result.returncode, result.stdout.strip()) == (0, loaded), (settings, result)
        else:
            assert result.returncode != 0 and failure in result.stderr, (settings, result)


def test_installs_with_pip_and_lists_units_from_the_installed_copy(bench, tmp_path):
    source = tmp_path / "source"  # pip builds in the source folder: not in the tree's own
    shutil.copytree(ROOT / "python", source, ignore=shutil.ignore_patterns("__pycache__"))
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation",
                    "--no-index", "--no-deps", "--target", str(target), str(source)],
                   check=True, timeout=120, capture_output=True)
    assert (target / "qm207" / "py.typed").exists()
    environment = dict(os.environ, PYTHONPATH=str(target),
                       QM207_LIBRARY=_library.library()._name)
    result = run_python("import qm207; print(qm207.__file__); "
                        "print([u.serial for u in qm207.list_units(usb=False)])",
                        environment, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [str(target / "qm207" / "__init__.py"),
                                          str([bench.ethernet_serial])]
