#!/usr/bin/env python3
"""Benchmark runner: every program in this folder under Tarnwick and under the
reference Python (CPython 3.11), side by side.

  bench/run.py [--rounds N] [--only a,b] [--tarnwick PATH] [--python PATH]
  bench/run.py --check          checksums only, at small sizes (no timing)

Each round runs every benchmark once with each interpreter, alternating which
goes first, and measures the child's CPU time (user + sys, from wait4). The
table gives per benchmark the median of each and their ratio, then the
geometric mean of the ratios; beside it the peak heap in use on our side
(the heap's own counter, `--heap-stats`) against the reference's peak traced
allocation (tracemalloc), and the start-up time of `-c pass`. The figures go
to stdout and to bench/RESULTS.md.
"""
import argparse
import datetime
import math
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# name, size for timing, size for --check
BENCHMARKS = [
    ("records", 50000, 300),
    ("scheduler", 40000, 300),
    ("fannkuch", 9, 6),
    ("nbody", 60000, 200),
    ("spectral", 250, 20),
    ("bintrees", 12, 6),
    ("wordcount", 100000, 500),
    ("strings", 30000, 200),
    ("bigint", 1400, 50),
    ("generators", 400000, 500),
    ("recursion", 29, 12),
    ("parser", 3500, 20),
]

# Every benchmark gets the same Python stack, enough for the recursive ones;
# the heap starts at the firmware default and grows as the program needs.
TARNWICK_OPTIONS = ["--pystack", "64k"]

TRACEMALLOC_WRAPPER = (
    "import sys, tracemalloc, runpy\n"
    "path = sys.argv[1]\n"
    "sys.argv = sys.argv[1:]\n"
    "tracemalloc.start()\n"
    "runpy.run_path(path, run_name='__main__')\n"
    "sys.stdout.flush()\n"
    "print('traced peak:', tracemalloc.get_traced_memory()[1], file=sys.stderr)\n"
)


def run_child(argv):
    """Runs argv; returns (exit status, stdout text, stderr text, CPU seconds)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(argv, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return (proc.returncode, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace"),
                usage.ru_utime + usage.ru_stime)


def tarnwick_argv(tarnwick, name, size, heap_stats=False):
    argv = [tarnwick, "run"] + TARNWICK_OPTIONS
    if heap_stats:
        argv.append("--heap-stats")
    return argv + [os.path.join(HERE, name + ".py"), str(size)]


def python_argv(python, name, size):
    return [python, os.path.join(HERE, name + ".py"), str(size)]


def heap_peak_of(stderr_text, prefix):
    for line in stderr_text.splitlines():
        if line.startswith(prefix):
            return int(line[len(prefix):].split()[0])
    return None


def check(args, benches):
    failures = 0
    for name, _, size in benches:
        rc_t, out_t, err_t, _ = run_child(tarnwick_argv(args.tarnwick, name, size))
        rc_p, out_p, err_p, _ = run_child(python_argv(args.python, name, size))
        ok = rc_t == 0 and rc_p == 0 and out_t == out_p and out_t.strip() != ""
        print("%-11s %s  %s" % (name, "ok  " if ok else "FAIL", out_t.strip()[:60]))
        if not ok:
            failures += 1
            print("  tarnwick (status %d): %r %s" % (rc_t, out_t, err_t.strip()[-300:]))
            print("  python   (status %d): %r %s" % (rc_p, out_p, err_p.strip()[-300:]))
    print("%d passed, %d failed" % (len(benches) - failures, failures))
    return 1 if failures else 0


def machine_text():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores (nproc), %s" % (model, os.cpu_count() or 0, platform.platform())


def startup(args, runs):
    t = [run_child([args.tarnwick, "run", "-c", "pass"])[3] for _ in range(runs)]
    p = [run_child([args.python, "-c", "pass"])[3] for _ in range(runs)]
    return statistics.median(t), statistics.median(p)


def bench(args, benches):
    times = {name: ([], []) for name, _, _ in benches}
    for rnd in range(args.rounds):
        for k, (name, size, _) in enumerate(benches):
            order = [0, 1] if (rnd + k) % 2 == 0 else [1, 0]
            outs = [None, None]
            for which in order:
                argv = tarnwick_argv(args.tarnwick, name, size) if which == 0 else python_argv(args.python, name, size)
                rc, out, err, cpu = run_child(argv)
                if rc != 0:
                    sys.exit("bench: %s failed under %s (status %d): %s" % (name, argv[0], rc, err.strip()[-400:]))
                times[name][which].append(cpu)
                outs[which] = out
            if outs[0] != outs[1]:
                sys.exit("bench: %s: checksums differ: %r vs %r" % (name, outs[0], outs[1]))
        print("round %d/%d done" % (rnd + 1, args.rounds), file=sys.stderr)

    rows = []
    for name, size, _ in benches:
        _, _, err_t, _ = run_child(tarnwick_argv(args.tarnwick, name, size, heap_stats=True))
        ours = heap_peak_of(err_t, "heap peak in use:")
        live = heap_peak_of(err_t, "heap peak live:")
        _, _, err_p, _ = run_child([args.python, "-c", TRACEMALLOC_WRAPPER, os.path.join(HERE, name + ".py"), str(size)])
        theirs = heap_peak_of(err_p, "traced peak:")
        t = statistics.median(times[name][0])
        p = statistics.median(times[name][1])
        rows.append((name, size, t, p, t / p if p > 0 else float("inf"), ours, live, theirs))
    geo = math.exp(sum(math.log(r[4]) for r in rows) / len(rows))
    st_t, st_p = startup(args, 21)

    lines = []
    lines.append("| benchmark | size | tarnwick CPU s | CPython CPU s | ratio | tarnwick peak heap"
                 " | tarnwick peak live | CPython traced peak | heap ratio | live ratio |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")

    def num(v):
        return "%d" % v if v is not None else "n/a"

    def ratio(a, b):
        return "%.3f" % (a / b) if a is not None and b else "n/a"

    for name, size, t, p, r, ours, live, theirs in rows:
        lines.append("| %s | %d | %.3f | %.3f | %.2f | %s | %s | %s | %s | %s |" % (
            name, size, t, p, r, num(ours), num(live), num(theirs), ratio(ours, theirs), ratio(live, theirs)))
    lines.append("")
    lines.append("Geometric mean of the CPU time ratios (tarnwick / CPython): **%.3f**" % geo)
    lines.append("")
    lines.append("Start-up (`run -c pass` / `-c pass`, median of 21): tarnwick %.4f s, CPython %.4f s, ratio %.2f"
                 % (st_t, st_p, st_t / st_p if st_p > 0 else float("inf")))
    if args.callgrind:
        counts = instruction_counts(args)
        if counts:
            lines.append("")
            lines.append("Instructions executed under callgrind (small sizes; the same to within a few hundred from run to run,"
                         " for comparing commits): " + ", ".join("%s %s: %s" % c for c in counts))
    table = "\n".join(lines)
    print(table)

    if args.out:
        head = [
            "# Benchmark results",
            "",
            "Produced by `tools/bench` (bench/run.py). Do not edit by hand.",
            "",
            "- date: %s" % datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
            "- machine: %s" % machine_text(),
            "- reference: %s" % subprocess.run([args.python, "--version"], capture_output=True, text=True).stdout.strip(),
            "- rounds: %d, alternating the two interpreters; figures are medians of the child's user+sys CPU time" % args.rounds,
            "- tarnwick options: `%s`; peak heap = most heap bytes in use at once (allocated and not yet swept:"
            " the heap collects only when an allocation fails, so this is close to the heap's size); peak live ="
            " most bytes a collection left in use (reachable data at that moment, sampled at every collection and"
            " at exit); CPython = tracemalloc's peak traced allocation" % " ".join(TARNWICK_OPTIONS),
            "",
        ]
        with open(args.out, "w") as f:
            f.write("\n".join(head) + "\n" + table + "\n")
    return 0


def instruction_counts(args):
    """(name, size, instructions) from bench/callgrind.sh, or [] without valgrind."""
    if shutil.which("valgrind") is None:
        print("bench: valgrind not found, no instruction counts", file=sys.stderr)
        return []
    r = subprocess.run([os.path.join(HERE, "callgrind.sh"), args.tarnwick], capture_output=True, text=True)
    counts = []
    for line in r.stdout.splitlines()[1:]:
        parts = line.split()
        if len(parts) == 3 and parts[2].isdigit():
            counts.append((parts[0], parts[1], "{:,}".format(int(parts[2]))))
    if r.returncode != 0:
        print("bench: callgrind.sh: %s" % r.stderr.strip()[-300:], file=sys.stderr)
    return counts


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--only", default="", help="comma-separated benchmark names")
    ap.add_argument("--tarnwick", default=os.path.join(ROOT, "build", "tarnwick"))
    ap.add_argument("--python", default="python3")
    ap.add_argument("--check", action="store_true", help="compare checksums at small sizes, no timing")
    ap.add_argument("--no-callgrind", dest="callgrind", action="store_false",
                    help="skip the instruction counts under valgrind")
    ap.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"), help="results file ('' for none)")
    args = ap.parse_args()
    benches = BENCHMARKS
    if args.only:
        wanted = args.only.split(",")
        benches = [b for b in BENCHMARKS if b[0] in wanted]
        if len(benches) != len(wanted):
            sys.exit("bench: unknown benchmark in --only")
    if args.check:
        return check(args, benches)
    return bench(args, benches)


if __name__ == "__main__":
    sys.exit(main())
