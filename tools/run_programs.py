#!/usr/bin/env python3
"""Run the Python program tests of one directory through the simulator.

Usage: run_programs.py --tarnwick PATH [--timeout S] DIR [NAME...]

Every DIR/*.py (sorted; names starting with "_" are helper modules, not
tests) runs as `tarnwick run [args] FILE.py` with DIR as the current
directory. Its standard output must equal FILE.exp byte for byte; if
FILE.err exists, standard error must equal it too. The exit status must be 0,
or N when one of the first lines of the program reads `# expect-exit: N`.
A line `# args: --heap 16k` adds options for the runner. Failures print a
diff; the last line is "N passed, N failed". Exits 1 on any failure.
"""

import argparse
import concurrent.futures
import difflib
import io
import os
import re
import shlex
import subprocess
import sys

HEADER_LINES = 10
MAX_DIFF_LINES = 60


def directives(path):
    exit_code, args = 0, []
    with open(path, 'rb') as f:
        for _ in range(HEADER_LINES):
            line = f.readline().decode('utf-8', 'replace')
            if not line:
                break
            m = re.match(r'#\s*expect-exit:\s*(-?\d+)\s*$', line)
            if m:
                exit_code = int(m.group(1))
            m = re.match(r'#\s*args:\s*(.*)$', line)
            if m:
                args += shlex.split(m.group(1))
    return exit_code, args


def show_diff(out, what, want, got):
    a = want.decode('utf-8', 'replace').splitlines(keepends=True)
    b = got.decode('utf-8', 'replace').splitlines(keepends=True)
    lines = list(difflib.unified_diff(a, b, 'expected ' + what, 'actual ' + what))
    for line in lines[:MAX_DIFF_LINES]:
        out.write(line if line.endswith('\n') else line + '\n')
    if len(lines) > MAX_DIFF_LINES:
        out.write('... (%d more diff lines)\n' % (len(lines) - MAX_DIFF_LINES))
    if not lines and want != got:
        out.write('  (%s differs only in line endings or bytes: %r vs %r)\n' % (what, want[-40:], got[-40:]))


def run_one(report, tarnwick, directory, name, timeout):
    path = os.path.join(directory, name)
    base = path[:-3]
    exit_want, args = directives(path)
    cmd = [tarnwick, 'run'] + args + [name]
    problems = []
    try:
        p = subprocess.run(cmd, cwd=directory, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        out, err, code = p.stdout, p.stderr, p.returncode
    except subprocess.TimeoutExpired as e:
        out, err, code = e.stdout or b'', e.stderr or b'', None
        problems.append('timed out after %d s' % timeout)
    if not os.path.exists(base + '.exp'):
        problems.append('missing %s.exp' % os.path.basename(base))
        want_out = None
    else:
        with open(base + '.exp', 'rb') as f:
            want_out = f.read()
    want_err = None
    if os.path.exists(base + '.err'):
        with open(base + '.err', 'rb') as f:
            want_err = f.read()
    if code is not None and code != exit_want:
        problems.append('exit status %d, expected %d' % (code, exit_want))
    out_bad = want_out is not None and out != want_out
    err_bad = want_err is not None and err != want_err
    if out_bad:
        problems.append('stdout differs')
    if err_bad:
        problems.append('stderr differs')
    if not problems:
        return True
    report.write('FAIL %s: %s\n' % (name, '; '.join(problems)))
    report.write('  command: (cd %s && %s)\n' % (shlex.quote(directory), ' '.join(shlex.quote(c) for c in cmd)))
    if out_bad:
        show_diff(report, 'stdout', want_out, out)
    if err_bad:
        show_diff(report, 'stderr', want_err, err)
    elif err:
        report.write('  stderr:\n')
        for line in err.decode('utf-8', 'replace').splitlines()[:20]:
            report.write('    ' + line + '\n')
    return False


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--tarnwick', required=True)
    ap.add_argument('--timeout', type=int, default=30)
    ap.add_argument('--jobs', type=int, default=4, help='programs run at the same time')
    ap.add_argument('directory')
    ap.add_argument('names', nargs='*', help='only these programs (file names)')
    a = ap.parse_args()
    tarnwick = os.path.abspath(a.tarnwick)
    directory = os.path.abspath(a.directory)
    names = sorted(n for n in os.listdir(directory)
                   if n.endswith('.py') and not n.startswith('_')
                   and os.path.isfile(os.path.join(directory, n)))
    if a.names:
        names = [n for n in names if n in a.names or n[:-3] in a.names]
    def job(name):
        report = io.StringIO()
        ok = run_one(report, tarnwick, directory, name, a.timeout)
        return ok, report.getvalue()

    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        # Reports come out in file order whatever order the runs finish in.
        for ok, report in pool.map(job, names):
            sys.stdout.write(report)
            if ok:
                passed += 1
            else:
                failed += 1
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
