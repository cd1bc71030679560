"""Times single gates at 26 qubits: Kelvara's kernels (bench_kernels), the
streaming copy of the same run, and Qulacs' gates, interleaved in rounds.

    python kernels.py <build-dir> [--threads 1,8,0] [--rounds 5] [--cpu 3]
                      [--precision double,float] [--env KELVARA3_WALK=single]

Run it with a Python that has qulacs installed. One thread: every process is
pinned to the core given by --cpu (taskset) with OMP_NUM_THREADS=1; more
threads: not pinned; 0 leaves OMP_NUM_THREADS unset for every process (each
side's default team). Gates: H, X, Y, RZ and U3 on qubit 0, n/2 and n-1;
CNOT, CZ and SWAP on qubits (0, 1), (n/2, n/2 + 1) and (n-2, n-1), the
first the control. The in-place pass (every amplitude read and written once, on as
many threads as the gates) is the memory's own time for a gate that touches
every amplitude. Cells are medians over the rounds; "copy" is the time of the copy
over the gate's (the share of the copy's bandwidth the gate reaches), and
"Qulacs" the gate's time over Qulacs' (below 1: Kelvara faster). Qulacs
simulates in double precision only; float rows are compared with it too.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from machine import machine_line  # noqa: E402

N = 26
ONE = ["H", "X", "Y", "RZ", "U3"]
TWO = ["CNOT", "CZ", "SWAP"]
POSITIONS = ["low", "mid", "high"]

QULACS = r"""
import json, statistics, sys, time
from qulacs import QuantumState
from qulacs.gate import H, X, Y, RZ, U3, CNOT, CZ, SWAP
n = int(sys.argv[1])
s = QuantumState(n)
s.set_Haar_random_state(1)
one = {"H": H, "X": X, "Y": Y, "RZ": lambda q: RZ(q, 0.37), "U3": lambda q: U3(q, 0.1, 0.2, 0.3)}
two = {"CNOT": CNOT, "CZ": CZ, "SWAP": SWAP}
first = {"low": 0, "mid": n // 2, "high": n - 1}
out = {}
for name, make in list(one.items()) + list(two.items()):
    for pos, q in first.items():
        g = make(q) if name in one else make(min(q, n - 2), min(q, n - 2) + 1)
        g.update_quantum_state(s)
        times = []
        for _ in range(3):
            t = time.perf_counter()
            g.update_quantum_state(s)
            times.append(time.perf_counter() - t)
        out[f"{name}/{pos}"] = statistics.median(times)
print(json.dumps(out))
"""


def launch(cmd, threads, cpu, extra_env=None):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    if threads == 0:
        del env["OMP_NUM_THREADS"]
    env.update(extra_env or {})
    if threads == 1 and cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    return subprocess.run(cmd, env=env, capture_output=True, text=True, check=True).stdout


def run_kelvara(build, precision, threads, cpu, extra_env):
    gates = "|".join(["stream_copy", "stream_update"] + ONE + TWO)
    out = launch([os.path.join(build, "bench", "bench_kernels"),
                  f"--benchmark_filter=^({gates})/{N}/.*{precision}$",
                  "--benchmark_min_time=0.2", "--benchmark_format=json"], threads, cpu, extra_env)
    result = {}
    for b in json.loads(out)["benchmarks"]:
        parts = b["name"].split("/")
        key = {"stream_copy": "copy", "stream_update": "pass"}.get(parts[0], f"{parts[0]}/{parts[2]}")
        result[key] = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    return result


def run_qulacs(threads, cpu):
    return json.loads(launch([sys.executable, "-c", QULACS, str(N)], threads, cpu).strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--threads", default="1,8")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cpu", type=int, default=None, help="core for the one-thread runs")
    ap.add_argument("--precision", default="double,float")
    ap.add_argument("--env", action="append", default=[], help="NAME=VALUE for Kelvara's runs")
    args = ap.parse_args()
    extra_env = dict(e.split("=", 1) for e in args.env)
    print(machine_line(args.build))
    loads = [open("/proc/loadavg").read().split()[0]]
    precisions = args.precision.split(",")
    for threads in [int(t) for t in args.threads.split(",")]:
        kel = {p: [] for p in precisions}
        qul = []
        for _ in range(args.rounds):
            for p in precisions:
                kel[p].append(run_kelvara(args.build, p, threads, args.cpu, extra_env))
            qul.append(run_qulacs(threads, args.cpu))
            loads.append(open("/proc/loadavg").read().split()[0])
        qmed = {k: statistics.median(r[k] for r in qul) for k in qul[0]}
        for p in precisions:
            med = {k: statistics.median(r[k] for r in kel[p]) for k in kel[p][0]}
            team = "one thread" + (", pinned to one core" if args.cpu is not None else "") if threads == 1 \
                else "the default team (OMP_NUM_THREADS unset)" if threads == 0 else f"{threads} threads"
            print(f"\n**{N} qubits, {p}, {team}** (copy {med['copy'] * 1e3:.1f} ms, "
                  f"in-place pass {med['pass'] * 1e3:.1f} ms; medians of {args.rounds} rounds)\n")
            heads = {"low": "qubit 0 / (0, 1)", "mid": f"qubit {N // 2} / ({N // 2}, {N // 2 + 1})",
                     "high": f"qubit {N - 1} / ({N - 2}, {N - 1})"}
            print("| gate | " + " | ".join(heads[pos] for pos in POSITIONS) + " |")
            print("|---|" + "---|" * len(POSITIONS))
            for g in ONE + TWO:
                cells = []
                for pos in POSITIONS:
                    k, q = med[f"{g}/{pos}"], qmed[f"{g}/{pos}"]
                    cells.append(f"{k * 1e3:.1f} / {med['copy'] / k:.2f} / {q * 1e3:.1f} / {k / q:.2f}")
                print(f"| {g} | " + " | ".join(cells) + " |")
    print("\nload average (1 min) before and after each round:", " ".join(loads))


if __name__ == "__main__":
    main()
