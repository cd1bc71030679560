"""The line that heads every table of bench/README.md: processor, compiler,
build type, commit and date, so that a table names the machine it came from.

    python bench/peers/machine.py [<build-dir>]
"""
import datetime
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def _run(cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def processor():
    for line in _run(["lscpu"]).splitlines():
        if line.startswith("Model name:"):
            return line.split(":", 1)[1].strip()
    return "unknown processor"


def compiler(build):
    """The C++ compiler and build type recorded in the build tree's cache."""
    cache = {}
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if "=" in line and ":" in line.split("=", 1)[0]:
                    key, value = line.rstrip("\n").split("=", 1)
                    cache[key.split(":", 1)[0]] = value
    except OSError:
        return "unknown compiler"
    cxx = cache.get("CMAKE_CXX_COMPILER", "")
    banner = (_run([cxx, "--version"]).splitlines() or [""])[0] if cxx else ""
    name = "clang" if "clang" in banner else "GCC" if banner else "unknown compiler"
    version = _run([cxx, "-dumpfullversion"]) if banner else ""
    return f"{name} {version}".strip() + f", {cache.get('CMAKE_BUILD_TYPE') or 'no build type'}"


def commit():
    head = _run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"]) or "unknown commit"
    dirty = _run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"])
    return head + (" with local changes" if dirty else "")


def machine_line(build=None):
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    parts = [f"{processor()} ({os.cpu_count()} CPUs)"]
    if build:
        parts.append(compiler(build))
    parts += [f"commit {commit()}", now, f"load average {os.getloadavg()[0]:.1f}"]
    return " · ".join(parts)


if __name__ == "__main__":
    print(machine_line(sys.argv[1] if len(sys.argv) > 1 else None))
