"""Worker processes of a parent that ran its work on the OpenMP team: with the
fork start method they inherit none of the team's threads and must start
their own (a child waiting for its parent's threads would never return); with
spawn and forkserver they are fresh processes. Each worker computes what the
parent computed, bit for bit, within a deadline.

The parent is a fresh interpreter with a team of four threads, whatever the
machine's CPUs, so that its team has started before the pool forks; it runs
in a process group of its own, which goes whole if it overruns."""
import os
import signal
import subprocess
import sys

import pytest

import fork_work


@pytest.mark.parametrize("method", ["fork", "spawn", "forkserver"])
def test_pool_workers_match_a_parent_that_ran_on_its_team(method):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), OMP_NUM_THREADS="4")
    parent = subprocess.Popen([sys.executable, fork_work.__file__, method], env=env, text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = parent.communicate(timeout=2 * fork_work.DEADLINE)
    except subprocess.TimeoutExpired:
        os.killpg(parent.pid, signal.SIGKILL)
        parent.communicate()
        pytest.fail(f"the {method} workers did not finish")
    assert parent.returncode == 0, err
    team, digest, *workers = out.split()
    assert team == "True", "the parent ran no team before the pool started"
    assert workers == [digest, digest]
