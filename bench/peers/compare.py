"""Times Kelvara (bench_workloads) and the peers (workloads.py) on the same
workloads, interleaved in one run, and prints medians and ratios.

    python compare.py <build-dir> [--threads 1,8] [--rounds 3] [--only brick24,...] [--markdown]

After each table, Kelvara's median over the fastest peer configuration's:
of the same precision for the brick circuits, of any precision elsewhere.
With --markdown, each thread count ends with the summary tables of
bench/README.md (the brick circuits, then the other workloads and the peak
memory), headed by the machine line.

Run it with a Python that has the peers installed (a virtual environment;
peers that are missing are skipped). Every configuration runs in its own
process with OMP_NUM_THREADS set, so thread counts apply to every library.
The machine's load average is printed with the results: other jobs make
single timings vary by tens of percent, which is why each configuration runs
in several rounds, interleaved, and ratios are taken between medians.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from machine import machine_line  # noqa: E402
from workloads import brick_gates  # noqa: E402

# workload: (Kelvara benchmark filter, [(peer, variant, label)])
WORKLOADS = {
    "brick20": ("BM_brick<double>/qubits:20/", [
        ("qulacs", "", "Qulacs"), ("qulacs", "opt", "Qulacs, optimiser"),
        ("aer", "nofusion", "Aer, no fusion"), ("aer", "", "Aer, fusion"),
        ("qsim", "fuse2", "qsim (float), fusion 2"), ("qsim", "fuse4", "qsim (float), fusion 4"),
        ("lightning", "", "Lightning"), ("lightning", "float", "Lightning (float)")]),
    "brick22": ("BM_brick<double>/qubits:22/", [
        ("qulacs", "opt", "Qulacs, optimiser"), ("aer", "", "Aer, fusion"),
        ("qsim", "fuse2", "qsim (float), fusion 2"), ("qsim", "fuse4", "qsim (float), fusion 4"),
        ("lightning", "float", "Lightning (float)")]),
    # Qulacs without its optimiser, Aer without fusion and Lightning take over
    # a minute a run at 24 qubits on one thread; brick20 shows them.
    "brick24": ("BM_brick<double>/qubits:24/", [
        ("qulacs", "opt", "Qulacs, optimiser"), ("aer", "", "Aer, fusion"),
        ("qsim", "fuse2", "qsim (float), fusion 2"), ("qsim", "fuse4", "qsim (float), fusion 4")]),
    "gate_cost6": ("BM_gate_cost/qubits:6/", [("qulacs", "", "Qulacs"), ("aer", "", "Aer"), ("qsim", "fuse2", "qsim (float)"), ("lightning", "", "Lightning")]),
    "gate_cost10": ("BM_gate_cost/qubits:10/", [("qulacs", "", "Qulacs"), ("aer", "", "Aer"), ("qsim", "fuse2", "qsim (float)"), ("lightning", "", "Lightning")]),
    "sampling": ("BM_ghz_sampling/", [("qulacs", "", "Qulacs"), ("aer", "", "Aer"), ("qsim", "fuse2", "qsim (float)"), ("lightning", "", "Lightning")]),
    "expval": ("BM_expval/", [("qulacs", "", "Qulacs"), ("qiskit", "", "Qiskit (Statevector)"),
                              ("aer", "", "Aer"), ("qsim", "fuse2", "qsim (float)"), ("lightning", "", "Lightning")]),
    "memory": ("BM_peak_memory/", [("qulacs", "", "Qulacs"), ("aer", "", "Aer"), ("qsim", "fuse2", "qsim (float)"), ("lightning", "", "Lightning")]),
}
# Float runs of Kelvara beside qsim, which simulates in single precision.
FLOAT_FILTER = {"brick20": "BM_brick<float>/qubits:20/", "brick22": "BM_brick<float>/qubits:22/",
                "brick24": "BM_brick<float>/qubits:24/"}


def run_kelvara(build, bench_filter, threads):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    out = subprocess.run(
        [os.path.join(build, "bench", "bench_workloads"), f"--benchmark_filter={bench_filter}",
         "--benchmark_format=json", "--benchmark_repetitions=3"],
        env=env, capture_output=True, text=True, check=True).stdout
    data = json.loads(out)
    runs = [b for b in data["benchmarks"] if b.get("run_type") == "iteration"]
    if "peak_over_state" in runs[0]:
        return {"peak_over_state": runs[0]["peak_over_state"], "check": runs[0]["check"]}
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    return {"seconds": [b["real_time"] * scale for b in runs], "check": runs[0]["check"]}


def run_peer(peer, workload, threads, variant):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    out = subprocess.run([sys.executable, os.path.join(HERE, "workloads.py"), peer, workload, str(threads), variant],
                         env=env, capture_output=True, text=True)
    lines = out.stdout.strip().splitlines()
    if out.returncode != 0 or not lines:
        return {"skipped": (out.stderr.strip().splitlines() or ["failed"])[-1]}
    return json.loads(lines[-1])


def duration(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def gate_count(name):
    """Gates of BM_gate_cost, as bench_workloads.cpp builds it."""
    n = int(name.removeprefix("gate_cost"))
    return len(brick_gates(n, 10000 // (2 * n + n // 2)))


def column_of(label):
    """The peer column of the workload table for a configuration's label."""
    return "qsim (float)" if label.startswith("qsim") else label.split(" (")[0].split(",")[0]


def print_summary(threads, results, build=None):
    """The tables of bench/README.md for one thread count. results: workload
    -> (configs, {label: median}), skipped configurations left out."""
    print(f"\n**{'One thread' if threads == 1 else f'{threads} threads'}** ({machine_line(build)})\n")
    bricks = [n for n in results if n.startswith("brick")]
    if bricks:
        labels = []
        for name in bricks:
            labels += [label for _, _, label in results[name][0] if label not in labels]
        print("| configuration | " + " | ".join(f"`{n}`" for n in bricks) + " |")
        print("|---|" + "---:|" * len(bricks))
        for label in labels:
            cells = [f"{results[n][1][label]:.3g}" if label in results[n][1] else "" for n in bricks]
            print(f"| {label} | " + " | ".join(cells) + " |")
        for label, want_float, text in (("Kelvara (double)", False, "fastest double peer"),
                                        ("Kelvara (float)", True, "fastest float peer")):
            cells = []
            for n in bricks:
                configs, med = results[n]
                peers = [med[l] for p, _, l in configs if p != "kelvara" and l in med and ("(float)" in l) == want_float]
                cells.append(f"{med[label] / min(peers):.2f}" if label in med and peers else "")
            print(f"| {label} / {text} | " + " | ".join(cells) + " |")
    others = [n for n in results if not n.startswith("brick") and n != "memory"]
    if others:
        columns = []
        for name in others:
            columns += [column_of(l) for p, _, l in results[name][0] if p != "kelvara" and column_of(l) not in columns]
        print("\n| workload | Kelvara (double) | " + " | ".join(columns) + " | Kelvara / fastest peer |")
        print("|---|" + "---:|" * (len(columns) + 2))
        titles = {"sampling": "`sampling`, GHZ 20, 100000 shots", "expval": "`expval`, 16 qubits, 100 terms"}
        for name in others:
            configs, med = results[name]
            per = gate_count(name) if name.startswith("gate_cost") else 1
            by_column = {column_of(l): med[l] for p, _, l in configs if p != "kelvara" and l in med}
            ours = med.get("Kelvara (double)")
            cells = [duration(ours / per) if ours else ""] + [duration(by_column[c] / per) if c in by_column else ""
                                                              for c in columns]
            ratio = f"{ours / min(by_column.values()):.2f}" if ours and by_column else ""
            title = titles.get(name, f"`{name}`, time per gate" if per > 1 else f"`{name}`")
            print(f"| {title} | " + " | ".join(cells) + f" | {ratio} |")
    if "memory" in results:
        configs, med = results["memory"]
        print("\nPeak memory over a double-precision state vector: "
              + ", ".join(f"{l} {med[l]:.2f}" for _, _, l in configs if l in med))
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--threads", default="1,8")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", default=",".join(WORKLOADS))
    ap.add_argument("--markdown", action="store_true", help="end each thread count with the README's tables")
    args = ap.parse_args()
    print("load average before:", open("/proc/loadavg").read().split()[:3])
    for threads in [int(t) for t in args.threads.split(",")]:
        summary = {}
        for name in args.only.split(","):
            bench_filter, peers = WORKLOADS[name]
            configs = [("kelvara", "", "Kelvara (double)")]
            if name in FLOAT_FILTER:
                configs.append(("kelvara", "float", "Kelvara (float)"))
            configs += peers
            samples = {label: [] for _, _, label in configs}
            checks = {}
            skipped = {}
            rounds = 1 if name == "memory" else args.rounds
            for _ in range(rounds):
                for peer, variant, label in configs:
                    if label in skipped:
                        continue
                    if peer == "kelvara":
                        f = FLOAT_FILTER[name] if variant == "float" else bench_filter
                        r = run_kelvara(args.build, f, threads)
                    else:
                        r = run_peer(peer, name, threads, variant)
                    if "skipped" in r:
                        skipped[label] = r["skipped"]
                        continue
                    checks[label] = r["check"]
                    if "peak_over_state" in r:
                        samples[label].append(r["peak_over_state"])
                    else:
                        samples[label].extend(r["seconds"])
            print(f"\n## {name}, {threads} thread(s), load average {open('/proc/loadavg').read().split()[:3]}")
            unit = "peak / state vector" if name == "memory" else "median seconds"
            print(f"| configuration | {unit} | Kelvara (double) / this | check |")
            print("|---|---:|---:|---:|")
            ours = statistics.median(samples["Kelvara (double)"]) if samples["Kelvara (double)"] else None
            for _, _, label in configs:
                if label in skipped:
                    print(f"| {label} | skipped: {skipped[label]} | | |")
                    continue
                med = statistics.median(samples[label])
                ratio = f"{ours / med:.2f}" if ours and name != "memory" else ""
                print(f"| {label} | {med:.4g} | {ratio} | {checks[label]:.6g} |")
            if name != "memory":
                # Kelvara over the fastest peer configuration: of the same
                # precision where Kelvara runs both, else of any.
                def fastest(want_float):
                    meds = [statistics.median(samples[label]) for peer, _, label in configs
                            if peer != "kelvara" and label not in skipped and samples[label]
                            and (want_float is None or ("(float)" in label) == want_float)]
                    return min(meds) if meds else None
                for label, want in (("Kelvara (double)", None if name not in FLOAT_FILTER else False),
                                    ("Kelvara (float)", True)):
                    if samples.get(label) and fastest(want):
                        print(f"{label} / fastest peer: {statistics.median(samples[label]) / fastest(want):.2f}")
            summary[name] = (configs, {label: statistics.median(samples[label]) for _, _, label in configs
                                       if label not in skipped and samples[label]})
            sys.stdout.flush()
        if args.markdown:
            print_summary(threads, summary, args.build)


if __name__ == "__main__":
    main()
