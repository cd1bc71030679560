"""Forked children of a parent whose other thread is busy in the package at
the moment of the fork (the table is in fork_busy.py; its script form runs
thousands of forks), and interpreters that end while a daemon thread is
inside a call that released the GIL."""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

import fork_busy

# Each fork takes tens of milliseconds (its child starts a team);
# scripts/fork-stress runs thousands.
FORKS = 100
# AddressSanitizer's allocator takes no lock across fork: a child forked while
# another thread allocates waits in it for ever, whatever the package does.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's allocator strands children forked beside a busy thread")
@pytest.mark.parametrize("row", fork_busy.ROWS, ids=[row.name for row in fork_busy.ROWS])
def test_children_forked_beside_a_busy_thread_finish_every_column(row):
    assert fork_busy.fork_row(row, FORKS) == []


EXIT_SCRIPT = """
import threading
import numpy as np
from kelvara import ketlab
import fork_busy

channel = ketlab.Kraus(fork_busy.kraus_ops(7))
rho = ketlab.DensityMatrix(fork_busy.density(7))
started = threading.Event()

def evolve_for_ever():
    while True:
        channel.evolve(rho)
        started.set()

threading.Thread(target=evolve_for_ever, daemon=True).start()
started.wait()
print("ending", flush=True)
"""


def test_an_interpreter_ends_cleanly_while_a_daemon_thread_is_inside_a_call():
    # The daemon thread finishes its call while the interpreter ends, or is
    # still inside it when the process goes: either way the status is Python's.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))

    def run(_):
        try:
            done = subprocess.run([sys.executable, "-c", EXIT_SCRIPT], env=env, capture_output=True, text=True,
                                  timeout=fork_busy.DEADLINE)
        except subprocess.TimeoutExpired:
            return "the interpreter did not end"
        if done.returncode != 0 or done.stdout != "ending\n":
            return f"status {done.returncode}: {done.stderr[-500:]}"
        return None

    with ThreadPoolExecutor(4) as pool:
        failures = [f for f in pool.map(run, range(20)) if f is not None]
    assert failures == []
