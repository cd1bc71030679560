"""Prints where a Python package belongs under an install prefix, relative to it.

Usage: python3 python_site_dir.py <prefix>

The interpreter's own site directories come first, so that an install into
that prefix is importable without PYTHONPATH (Debian: /usr/local gives
lib/python3.11/dist-packages). A prefix the interpreter does not search gets the
standard lib/pythonX.Y/site-packages layout.
"""
import os
import site
import sys
import sysconfig


def site_dir(prefix):
    prefix = os.path.abspath(prefix)
    searched = [
        os.path.relpath(d, prefix)
        for d in site.getsitepackages()
        if os.path.commonpath([os.path.abspath(d), prefix]) == prefix
    ]
    if searched:
        return min(searched, key=len)
    standard = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(standard, prefix)


if __name__ == "__main__":
    print(site_dir(sys.argv[1]))
