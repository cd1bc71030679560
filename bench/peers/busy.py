"""Kelvara's default team against one thread, on an idle machine and on one
whose cores are all busy with other processes, beside Qulacs.

    python busy.py <build-dir> [--rounds 3] [--only brick14,...] [--no-idle] [--no-peers]

A user who runs a parameter sweep in parallel processes (multiprocessing.Pool,
a test runner with workers, a shared server, a container with a CPU quota)
starts each job in a fresh process on cores that other processes keep busy.
Each cell here is such a process: it builds the job and runs it twice, and
both runs are timed (the first pays the team's start, the second shows the
steady state). The busy phase starts one busy-loop process per CPU of this
process's affinity mask before its runs and stops them after.

Configurations: Kelvara with its default threads (OMP_NUM_THREADS unset),
Kelvara with OMP_NUM_THREADS=1, Qulacs with its default threads and with one.
Each configuration runs in its own process, in interleaved rounds (every
round: the idle phase over all jobs and configurations, then the busy phase);
cells are medians over the rounds. Kelvara runs bench_workloads from the build
directory; Qulacs runs through workloads.py, with a Python that has it
installed (skipped where missing). Goal: on the busy machine, Kelvara's
default takes at most twice its one-thread time on every job; on the idle
machine, at most its one-thread time.
"""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from machine import machine_line  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# job: (label, bench_workloads filter, workloads.py name)
JOBS = {
    "brick14": ("brick, 14 qubits, 20 layers (690 gates)", "^BM_brick<double>/qubits:14/depth:20/", "brick14"),
    "brick18": ("brick, 18 qubits, 20 layers (890 gates)", "^BM_brick<double>/qubits:18/depth:20/", "brick18"),
    "expval": ("100 Pauli terms on 16 qubits, circuit included", "^BM_expval/", "expval"),
    "sampling": ("GHZ on 20 qubits, 100,000 shots", "^BM_ghz_sampling/", "sampling"),
}

# (label, tool, OMP_NUM_THREADS or None for the default)
CONFIGS = [
    ("Kelvara default", "kelvara", None),
    ("Kelvara 1 thread", "kelvara", "1"),
    ("Qulacs default", "qulacs", None),
    ("Qulacs 1 thread", "qulacs", "1"),
]

# A busy loop that ends by itself should this script be killed before it
# stops the loop.
BUSY_LOOP = "import time\nend = time.time() + 900\nwhile time.time() < end:\n    pass\n"
# A peer process that takes longer is stopped and its cell shown as "> 20000".
PEER_TIMEOUT = 20.0


def environment(threads):
    env = dict(os.environ)
    # The default configuration is the one a user gets who sets nothing.
    for name in ("OMP_NUM_THREADS", "OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "OMP_PROC_BIND", "OMP_PLACES"):
        env.pop(name, None)
    if threads is not None:
        env["OMP_NUM_THREADS"] = threads
    return env


def run_kelvara(build, bench_filter, threads):
    # Two repetitions of one iteration each: the job run twice by a fresh
    # process, each run on a fresh virtual machine.
    out = subprocess.run(
        [os.path.join(build, "bench", "bench_workloads"), f"--benchmark_filter={bench_filter}",
         "--benchmark_format=json", "--benchmark_min_time=0", "--benchmark_repetitions=2"],
        env=environment(threads), capture_output=True, text=True, check=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    return [b["real_time"] * scale for b in runs]


def run_qulacs(name, threads):
    env = environment(threads)
    env["PEER_WARM_UP"] = "0"
    env["PEER_REPEATS"] = "2"
    # workloads.py's thread argument is for the peers that take it as an
    # option; Qulacs reads OMP_NUM_THREADS.
    try:
        out = subprocess.run([sys.executable, os.path.join(HERE, "workloads.py"), "qulacs", name,
                              threads or str(len(os.sched_getaffinity(0)))],
                             env=env, capture_output=True, text=True, timeout=PEER_TIMEOUT)
    except subprocess.TimeoutExpired:
        return [float("inf"), float("inf")]
    lines = out.stdout.strip().splitlines()
    if out.returncode != 0 or not lines:
        return None
    result = json.loads(lines[-1])
    return result.get("seconds")


class BusyLoops:
    """One busy-loop process per CPU this process may run on."""

    def __init__(self):
        self.procs = []

    def __enter__(self):
        for _ in range(len(os.sched_getaffinity(0))):
            self.procs.append(subprocess.Popen([sys.executable, "-c", BUSY_LOOP]))
        time.sleep(1.0)  # every loop running before the first job starts
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.kill()
        for p in self.procs:
            p.wait()
        self.procs = []


def fmt(seconds):
    if seconds is None:
        return "-"
    if seconds == float("inf"):
        return f"> {PEER_TIMEOUT * 1e3:.0f}"
    return f"{seconds * 1e3:.3g}"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "-"
    if a == float("inf"):
        return f"> {PEER_TIMEOUT / b:.0f}"
    return f"{a / b:.2f}"


def main():
    # Stopped from outside: still stop the busy loops on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", default=",".join(JOBS))
    ap.add_argument("--no-idle", action="store_true", help="the busy phase only")
    ap.add_argument("--no-peers", action="store_true", help="Kelvara's two configurations only")
    args = ap.parse_args()
    if args.no_peers:
        CONFIGS[:] = [c for c in CONFIGS if c[1] == "kelvara"]
    jobs = args.only.split(",")
    phases = ["busy"] if args.no_idle else ["idle", "busy"]
    # samples[phase][job][config] = [(first run, second run), ...]
    samples = {p: {j: {c[0]: [] for c in CONFIGS} for j in jobs} for p in phases}
    skipped = set()
    loads = {p: [] for p in phases}

    # Odd rounds run the configurations in reverse: the first process of a job
    # pays for what the machine has not cached yet (a 20-qubit state's first
    # touch of fresh pages took twice as long), which is no configuration's own.
    def one_pass(phase, round_number):
        order = CONFIGS if round_number % 2 == 0 else CONFIGS[::-1]
        for job in jobs:
            _, bench_filter, peer_name = JOBS[job]
            for label, tool, threads in order:
                if label in skipped:
                    continue
                if tool == "kelvara":
                    times = run_kelvara(args.build, bench_filter, threads)
                else:
                    times = run_qulacs(peer_name, threads)
                if not times:
                    skipped.add(label)
                    continue
                samples[phase][job][label].append((times[0], times[-1]))
                print(f"{phase} {job} {label}: {fmt(times[0])} / {fmt(times[-1])} ms",
                      file=sys.stderr, flush=True)
        loads[phase].append(open("/proc/loadavg").read().split()[0])

    for r in range(args.rounds):
        for phase in phases:
            if phase == "busy":
                with BusyLoops():
                    one_pass(phase, r)
            else:
                one_pass(phase, r)
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr, flush=True)

    cpus = len(os.sched_getaffinity(0))
    print(machine_line(args.build) + "\n")
    print(f"CPUs in the affinity mask: {cpus}; busy loops in the busy phase: {cpus}")
    for phase in phases:
        print(f"\n## {phase} (load average after each pass: {', '.join(loads[phase])})")
        for which, index in (("first run of a fresh process", 0), ("second run", 1)):
            print(f"\n{which}, median ms over {args.rounds} rounds\n")
            print("| job | Kelvara default | Kelvara 1 thread | default / 1 thread | same round "
                  "| Qulacs default | Qulacs 1 thread | Qulacs default / 1 thread |")
            print("|---|---:|---:|---:|---:|---:|---:|---:|")
            for job in jobs:
                med = {}
                for label in ("Kelvara default", "Kelvara 1 thread", "Qulacs default", "Qulacs 1 thread"):
                    runs = samples[phase][job].get(label)
                    med[label] = statistics.median(r[index] for r in runs) if runs else None
                # The ratio within each round (both processes ran minutes
                # apart at most), median over the rounds.
                pairs = [a[index] / b[index] for a, b in zip(samples[phase][job]["Kelvara default"],
                                                            samples[phase][job]["Kelvara 1 thread"])]
                paired = f"{statistics.median(pairs):.2f}" if pairs else "-"
                print(f"| {JOBS[job][0]} | {fmt(med['Kelvara default'])} | {fmt(med['Kelvara 1 thread'])} "
                      f"| {ratio(med['Kelvara default'], med['Kelvara 1 thread'])} | {paired} "
                      f"| {fmt(med['Qulacs default'])} | {fmt(med['Qulacs 1 thread'])} "
                      f"| {ratio(med['Qulacs default'], med['Qulacs 1 thread'])} |")
    if skipped:
        print(f"\nskipped (not installed or failed): {', '.join(sorted(skipped))}")


if __name__ == "__main__":
    main()
