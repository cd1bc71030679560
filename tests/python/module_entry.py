"""The module entry's version check, seen from interpreters of another minor
version: each loads an extension module of the package by its file and prints
the ImportError it gets."""
import glob
import os
import shutil
import subprocess
import sys

import pytest


def other_interpreters():
    """Python 3 interpreters of another minor version found on this machine."""
    ours = f"{sys.version_info.major}.{sys.version_info.minor}"
    found = {}
    candidates = [shutil.which(f"python3.{minor}") for minor in range(6, 20)]
    candidates += glob.glob(os.path.expanduser("~/.pyenv/versions/3.*/bin/python3"))
    for path in filter(None, candidates):
        version = subprocess.run([path, "-c", "import sys; print('%d.%d' % sys.version_info[:2])"],
                                 capture_output=True, text=True).stdout.strip()
        if version and version != ours:
            found.setdefault(version, path)
    return sorted(found.items())


def load_by_file(name, path):
    """A Python expression that loads the extension module `name` from the file
    `path` on its own, outside the package (needs importlib.machinery and
    importlib.util imported)."""
    return (f"importlib.util.module_from_spec(importlib.util.spec_from_file_location("
            f"{name!r}, {path!r}, loader=importlib.machinery.ExtensionFileLoader({name!r}, {path!r})))")


def refusals_from_other_interpreters(name, path):
    """(version, what the interpreter printed, the expected refusal, its error
    output) for every other interpreter that loads the module `name` from the
    file `path`."""
    ours = f"{sys.version_info.major}.{sys.version_info.minor}"
    # Lazy binding: the entry must run even where the other interpreter lacks a
    # symbol this module refers to.
    code = (
        "import importlib.machinery, importlib.util, os, sys\n"
        "sys.setdlopenflags(os.RTLD_LAZY)\n"
        "try:\n"
        f"    {load_by_file(name, path)}\n"
        "except ImportError as error:\n"
        "    print(error)\n")
    refusals = []
    for version, interpreter in other_interpreters():
        result = subprocess.run([interpreter, "-I", "-c", code], capture_output=True, text=True,
                                timeout=120)
        full = subprocess.run([interpreter, "-c", "import sys; print(sys.version)"],
                              capture_output=True, text=True).stdout.strip()
        refusals.append((version, result.stdout.strip(),
                         f"Python version mismatch: module was compiled for Python {ours}, but "
                         f"the interpreter version is incompatible: {full}.", result.stderr))
    return refusals


def check_refusals_from_other_interpreters(name, path):
    """Skips where this machine has no interpreter of another minor version."""
    refusals = refusals_from_other_interpreters(name, path)
    if not refusals:
        pytest.skip("no Python 3 interpreter of another minor version on this machine")
    for version, printed, expected, stderr in refusals:
        assert printed == expected, (version, stderr)
