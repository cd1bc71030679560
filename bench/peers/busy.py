"""Kelvara's default team against one thread and against all CPUs, in the
situations a user meets: an idle machine, a machine whose cores other
processes keep busy at the same priority or at nice 19, load that leaves a
second after the job starts, a fresh process whose first run is large, a
long-lived process alternating kinds of work, and a forked child; beside
Qulacs where the job is one of workloads.py's.

    python busy.py <build-dir> [--rounds 3] [--situations idle,equal,...]
                   [--only brick14,...] [--no-peers] [--spin 10000]

Each cell is a fresh process. Configurations: Kelvara with its default
threads (OMP_NUM_THREADS and the wait-policy variables removed from the
environment), with OMP_NUM_THREADS=1 and with OMP_NUM_THREADS set to the CPUs
of this process's affinity mask ("all"); with --spin N also the default
threads with GOMP_SPINCOUNT=N, a short spin such as the README suggests
beside niced work ("spin N", shown with its ratio to the best); Qulacs with its default threads and with one. Rounds are interleaved: every round runs every situation over every
job and configuration, odd rounds in reverse order; cells are medians over
the rounds. Goal: in every situation, Kelvara's default at most 1.15 times
the better of one thread and all CPUs ("default / best").

Situations:
  idle       nothing else runs
  equal      a busy loop per CPU at the same priority, for the whole pass
  niced      a busy loop per CPU at nice 19, for the whole pass
  transient  a busy loop per CPU from just before the process starts until a
             second later; the job lasts a few seconds, so the team must come
             back once the loops are gone
  first26    a fresh process whose first run is a 26-qubit, 3-layer brick
  mixed      a long-lived process: 20 cycles of an 18-qubit brick, sampling
             20,000 shots of a 15-qubit circuit, and 100 Pauli terms on 16
             qubits
  fork       a process runs a 20-qubit brick (its team started), forks, and
             the child runs a 16-qubit brick; a child that has not finished
             after 30 s is stopped and shown as "hang"

The jobs of idle, equal and niced run through bench_workloads (two runs of a
fresh process, the first and the second shown as "first / second"); the
others through bench_team (their runs' sum shown).
"""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from machine import machine_line  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CPUS = len(os.sched_getaffinity(0))

# job: (label, bench_workloads filter, workloads.py name)
JOBS = {
    "brick14": ("brick, 14 qubits, 20 layers (690 gates)", "^BM_brick<double>/qubits:14/depth:20/", "brick14"),
    "brick18": ("brick, 18 qubits, 20 layers (890 gates)", "^BM_brick<double>/qubits:18/depth:20/", "brick18"),
    "expval": ("100 Pauli terms on 16 qubits, circuit included", "^BM_expval/", "expval"),
    "sampling": ("GHZ on 20 qubits, 100,000 shots", "^BM_ghz_sampling/", "sampling"),
}

# situation: (label, load, bench_team arguments or None for the JOBS)
SITUATIONS = {
    "idle": ("idle", None, None),
    "equal": ("a busy loop per CPU, same priority", "equal", None),
    "niced": ("a busy loop per CPU, nice 19", "niced", None),
    "transient": ("busy loops for the first second; brick 22 qubits, 10 layers, 8 runs", "transient",
                  ["brick", "22", "10", "8"]),
    "first26": ("first run of a fresh process: brick 26 qubits, 3 layers", None, ["brick", "26", "3", "1"]),
    "mixed": ("long-lived: 20 cycles of brick 18, sampling 15, 100 terms on 16", None, ["mixed", "20"]),
    "fork": ("forked child after a 20-qubit run: brick 16 qubits, 20 layers", None, ["fork", "30"]),
}

# (label, tool, OMP_NUM_THREADS or None for the default)
CONFIGS = [
    ("default", "kelvara", None),
    ("1 thread", "kelvara", "1"),
    ("all", "kelvara", str(CPUS)),
    ("Qulacs default", "qulacs", None),
    ("Qulacs 1 thread", "qulacs", "1"),
]

# A busy loop that ends by itself should this script be killed before it
# stops the loop.
BUSY_LOOP = "import time\nend = time.time() + 900\nwhile time.time() < end:\n    pass\n"
# A process that takes longer is stopped and its cell shown as "> 60000"
# (as "hang" for the forked child, which has 30 s).
TIMEOUT = 60.0
PEER_TIMEOUT = 20.0
HANG = float("inf")


# GOMP_SPINCOUNT of the "spin N" configuration (--spin), or None.
SPIN = None


def environment(threads):
    env = dict(os.environ)
    # The default configuration is the one a user gets who sets nothing.
    for name in ("OMP_NUM_THREADS", "OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "OMP_PROC_BIND", "OMP_PLACES"):
        env.pop(name, None)
    if threads == "spin":
        env["GOMP_SPINCOUNT"] = SPIN
    elif threads is not None:
        env["OMP_NUM_THREADS"] = threads
    return env


def run(cmd, threads, timeout=TIMEOUT):
    try:
        out = subprocess.run(cmd, env=environment(threads), capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    if out.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed: {out.stderr.strip()[-400:]}")
    return out.stdout


def run_workload(build, bench_filter, threads):
    # Two repetitions of one iteration each: the job run twice by a fresh
    # process, each run on a fresh virtual machine.
    out = run([os.path.join(build, "bench", "bench_workloads"), f"--benchmark_filter={bench_filter}",
               "--benchmark_format=json", "--benchmark_min_time=0", "--benchmark_repetitions=2"], threads)
    if out is None:
        return [HANG, HANG]
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    return [b["real_time"] * scale for b in runs]


def run_team_job(build, args, threads):
    out = run([os.path.join(build, "bench", "bench_team")] + args, threads)
    if out is None:
        return [HANG]
    result = json.loads(out.strip().splitlines()[-1])
    if result.get("hang"):
        return [HANG]
    return [sum(result["seconds"])]


def run_qulacs(name, threads):
    env = environment(threads)
    env["PEER_WARM_UP"] = "0"
    env["PEER_REPEATS"] = "2"
    # workloads.py's thread argument is for the peers that take it as an
    # option; Qulacs reads OMP_NUM_THREADS.
    try:
        out = subprocess.run([sys.executable, os.path.join(HERE, "workloads.py"), "qulacs", name, threads or str(CPUS)],
                             env=env, capture_output=True, text=True, timeout=PEER_TIMEOUT)
    except subprocess.TimeoutExpired:
        return [HANG, HANG]
    lines = out.stdout.strip().splitlines()
    if out.returncode != 0 or not lines:
        return None
    return json.loads(lines[-1]).get("seconds")


class BusyLoops:
    """One busy-loop process per CPU this process may run on, at `nice`."""

    def __init__(self, nice=0):
        self.nice = nice
        self.procs = []

    def start(self):
        niceness = (lambda: os.nice(self.nice)) if self.nice else None
        for _ in range(CPUS):
            self.procs.append(subprocess.Popen([sys.executable, "-c", BUSY_LOOP], preexec_fn=niceness))

    def stop(self):
        for p in self.procs:
            p.kill()
        for p in self.procs:
            p.wait()
        self.procs = []

    def __enter__(self):
        self.start()
        time.sleep(1.0)  # every loop running before the first job starts
        return self

    def __exit__(self, *exc):
        self.stop()


def transient(fn):
    """Runs fn with busy loops that stop a second after it starts."""
    loops = BusyLoops()
    loops.start()
    time.sleep(0.5)  # running when the job starts
    timer = threading.Timer(1.0, loops.stop)
    timer.start()
    try:
        return fn()
    finally:
        timer.join()


def fmt(seconds, over="> 60000"):
    if seconds is None:
        return "-"
    if seconds == HANG:
        return over
    return f"{seconds * 1e3:.3g}"


def ratio(a, b, over="> 60000"):
    if a is None or b is None or b == 0:
        return "-"
    if a == HANG:
        return over
    return f"{a / b:.2f}"


def main():
    # Stopped from outside: still stop the busy loops on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--situations", default=",".join(SITUATIONS))
    ap.add_argument("--only", default=",".join(JOBS), help="jobs of idle, equal and niced")
    ap.add_argument("--no-peers", action="store_true", help="Kelvara's configurations only")
    ap.add_argument("--spin", help="also the default threads with GOMP_SPINCOUNT set to this")
    args = ap.parse_args()
    if args.no_peers:
        CONFIGS[:] = [c for c in CONFIGS if c[1] == "kelvara"]
    global SPIN
    SPIN = args.spin
    spin_label = f"spin {SPIN}" if SPIN else None
    if SPIN:
        CONFIGS.insert(1, (spin_label, "kelvara", "spin"))
    situations = args.situations.split(",")
    for s in situations:
        if s not in SITUATIONS:
            raise SystemExit(f"unknown situation {s}; known: {', '.join(SITUATIONS)}")
    jobs = args.only.split(",")

    def rows_of(situation):
        return jobs if SITUATIONS[situation][2] is None else [situation]

    # samples[situation][row][config] = [[run, ...], ...] over the rounds
    samples = {s: {r: {c[0]: [] for c in CONFIGS} for r in rows_of(s)} for s in situations}
    loads = {s: [] for s in situations}
    skipped = set()

    def one_cell(situation, row, label, tool, threads):
        team_args = SITUATIONS[situation][2]
        if tool == "qulacs":
            if team_args is not None:
                return None
            return run_qulacs(JOBS[row][2], threads)
        if team_args is not None:
            job = lambda: run_team_job(args.build, team_args, threads)  # noqa: E731
            return transient(job) if SITUATIONS[situation][1] == "transient" else job()
        return run_workload(args.build, JOBS[row][1], threads)

    def one_pass(situation, round_number):
        order = CONFIGS if round_number % 2 == 0 else CONFIGS[::-1]
        if situation == "first26":
            # Untimed: a guest that has had no process with a GiB of fresh
            # memory for a while hands the next one its pages slowly (its
            # balloon and proactive reclaim). Whichever configuration came
            # first took 3.1 s where it took 0.5-1.5 s in the next pass.
            one_cell(situation, situation, "1 thread", "kelvara", "1")
        for row in rows_of(situation):
            for label, tool, threads in order:
                if label in skipped:
                    continue
                times = one_cell(situation, row, label, tool, threads)
                if times is None:
                    if tool == "qulacs" and SITUATIONS[situation][2] is None:
                        skipped.add(label)
                    continue
                samples[situation][row][label].append(times)
                print(f"{situation} {row} {label}: {' / '.join(fmt(t) for t in times)} ms",
                      file=sys.stderr, flush=True)
        loads[situation].append(open("/proc/loadavg").read().split()[0])

    for r in range(args.rounds):
        for s in situations:
            load = SITUATIONS[s][1]
            if load in ("equal", "niced"):
                with BusyLoops(19 if load == "niced" else 0):
                    one_pass(s, r)
            else:
                one_pass(s, r)
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr, flush=True)

    print(machine_line(args.build) + "\n")
    print(f"CPUs in the affinity mask: {CPUS} (\"all\" is OMP_NUM_THREADS={CPUS}); "
          f"busy loops where there are any: {CPUS}")
    print(f"\nmedian ms over {args.rounds} rounds; \"best\" is the better of 1 thread and all; "
          "\"same round\" the median over the rounds of default / best within one round\n")
    spin_head = f" {spin_label} | {spin_label} / best |" if SPIN else ""
    print("| situation | job | default | 1 thread | all | default / best | same round |" + spin_head +
          " Qulacs default | Qulacs 1 thread | load average |")
    print("|---|---|---:|---:|---:|---:|---:|" + ("---:|---:|" if SPIN else "") + "---:|---:|---|")
    for s in situations:
        for row in rows_of(s):
            cells = samples[s][row]
            runs = len(next((v[0] for v in cells.values() if v), [None]))

            def med(label, i):
                got = [t[i] for t in cells.get(label, []) if len(t) > i]
                return statistics.median(got) if got else None

            over = "hang" if s == "fork" else f"> {TIMEOUT * 1e3:.0f}"

            def cell(label):
                return " / ".join(fmt(med(label, i), over) for i in range(runs)) if cells.get(label) else "-"

            def best(one, every):
                known = [t for t in (one, every) if t is not None]
                return min(known) if known else None

            ratios, same = [], []
            for i in range(runs):
                ratios.append(ratio(med("default", i), best(med("1 thread", i), med("all", i)), over))
                per_round = [d[i] / min(o[i], a[i]) for d, o, a in
                             zip(cells["default"], cells["1 thread"], cells["all"])
                             if len(d) > i and d[i] != HANG and min(o[i], a[i]) not in (0, HANG)]
                same.append(f"{statistics.median(per_round):.2f}" if per_round else "-")
            spin_cells = ""
            if SPIN:
                spin_ratios = [ratio(med(spin_label, i), best(med("1 thread", i), med("all", i)), over)
                               for i in range(runs)]
                spin_cells = f" {cell(spin_label)} | {' / '.join(spin_ratios)} |"
            job = SITUATIONS[s][0] if SITUATIONS[s][2] is not None else JOBS[row][0]
            where = SITUATIONS[s][0] if SITUATIONS[s][2] is None else s
            print(f"| {where} | {job} | {cell('default')} | {cell('1 thread')} | {cell('all')} "
                  f"| {' / '.join(ratios)} | {' / '.join(same)} |{spin_cells}"
                  f" {cell('Qulacs default')} | {cell('Qulacs 1 thread')} | {', '.join(loads[s])} |")
    if skipped:
        print(f"\nskipped (not installed or failed): {', '.join(sorted(skipped))}")


if __name__ == "__main__":
    main()
