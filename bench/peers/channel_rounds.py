#!/usr/bin/env python3
"""channel_peers.py --markdown in interleaved rounds under several thread
settings: one thread, all CPUs, and the variables unset (each side's default
team). Each round runs every setting once, in a fresh process, so that the
settings share the minute's load; the table gives, per case, the medians over
the rounds and the median and range of the per-round ratio Kelvara / Qiskit.

    /work/venv-peers/bin/python bench/peers/channel_rounds.py build [--rounds 3] [--qubits 4] [--keep DIR]

OMP_NUM_THREADS and OPENBLAS_NUM_THREADS are set alike for each setting.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from machine import machine_line  # noqa: E402

ROW = re.compile(r"\| ([^|]+) \| ([^|]+) \| ([^|]+) \| ")


def run(build, qubits, threads):
    env = dict(os.environ)
    for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"):
        env.pop(name, None)
        if threads is not None:
            env[name] = threads
    cmd = [sys.executable, os.path.join(HERE, "channel_peers.py"), "--qubits", str(qubits), "--repeat", "5",
           "--markdown", build]
    return subprocess.run(cmd, env=env, capture_output=True, text=True, check=True).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--qubits", type=int, default=4)
    parser.add_argument("--keep", help="write each run's output into this folder")
    args = parser.parse_args()
    settings = {"1": "1", str(os.cpu_count()): str(os.cpu_count()), "default": None}
    times = {}  # (setting, case) -> [(kelvara, qiskit)]
    cases = []
    loads = []
    for r in range(args.rounds):
        for name, threads in settings.items():
            loads.append(os.getloadavg()[0])
            out = run(args.build, args.qubits, threads)
            if args.keep:
                with open(os.path.join(args.keep, f"round{r}-{name}.txt"), "w") as f:
                    f.write(out)
            for line in out.splitlines():
                m = ROW.match(line)
                if m and ("→" in m.group(1) or m.group(1).startswith("evolve")):
                    case = m.group(1).strip()
                    if case not in cases:
                        cases.append(case)
                    times.setdefault((name, case), []).append((float(m.group(2)), float(m.group(3))))
    print(f"{machine_line(args.build)} (at the end) · {min(loads):.1f}-{max(loads):.1f} at the runs' starts · "
          f"{args.rounds} rounds\n")
    print(f"| {args.qubits} qubits | " + " | ".join(f"{name}: Kelvara / Qiskit (µs), ratio (range)" for name in settings)
          + " |")
    print("|---|" + "---|" * len(settings))
    for case in cases:
        cells = []
        for name in settings:
            pairs = times.get((name, case), [])
            if not pairs:
                cells.append("")
                continue
            ratios = [k / q for k, q in pairs]
            ours = statistics.median(k for k, _ in pairs)
            theirs = statistics.median(q for _, q in pairs)
            cells.append(f"{ours:.3g} / {theirs:.3g}, {statistics.median(ratios):.2f} "
                         f"({min(ratios):.2f}-{max(ratios):.2f})")
        print(f"| {case} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
