#!/usr/bin/env python3
"""Runs the tests of a ThreadSanitizer build, one process each, and sorts
their reports: a report is Qt's own only when its racing frames themselves
(the top frame of each access, below the sanitizer's own) lie in Qt's
libraries and one of them is a Qt function named in the suppression file;
every other report is ours and fails the run.

The sanitizer is given no suppressions: its `race:` rule matches a name
anywhere in a stack, so a race in our own function called under a named Qt
frame would be hidden. When the older access's stack is lost ("failed to
restore the stack"), the one racing frame left must be Qt's and the memory
must have been allocated under a named Qt function (say, Qt's signal table).

usage: tsan_report.py BUILD_DIR LOG_DIR SUPPRESSIONS [TEST_REGEX]
"""
import collections
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import time

SEPARATOR = '=================='
# Tests run one at a time take this long at most under the sanitizer.
TEST_TIMEOUT_S = 1800
# The two accesses of a race, and the memory they touched.
ACCESS_SECTION = re.compile(r'^  (Read|Write|Atomic|Previous)')
HEAP_SECTION = re.compile(r'^  Location is heap block')
# Frames of the sanitizer's runtime stand above the access they intercept.
SANITIZER_FRAME = re.compile(r'^(__tsan|__interceptor|__sanitizer)|\(libtsan\.so')
QT_FRAME = re.compile(r'\(libQt6\w*\.so')


def load_suppressions(path):
    names = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith('race:'):
                names.append(line[len('race:'):])
    return names


def list_tests(build_dir, pattern):
    info = json.loads(subprocess.check_output(['ctest', '--show-only=json-v1'], cwd=build_dir))
    tests = []
    for t in info['tests']:
        if pattern and not re.search(pattern, t['name']):
            continue
        env = {}
        cwd = build_dir
        for p in t.get('properties', []):
            if p['name'] == 'ENVIRONMENT':
                for kv in p['value']:
                    k, v = kv.split('=', 1)
                    env[k] = v
            elif p['name'] == 'WORKING_DIRECTORY':
                cwd = p['value']
        tests.append((t['name'], t['command'], env, cwd))
    return tests


def split_reports(text):
    return [r for r in text.split(SEPARATOR) if 'WARNING: ThreadSanitizer' in r]


def frames(section):
    return [m.group(1) for m in re.finditer(r'^\s+#\d+ (.*)$', section, re.M)]


def function_of(frame):
    return frame.split('(', 1)[0] if '(' in frame else frame.split(' ', 1)[0]


def named(frame, names):
    function = function_of(frame)
    return next((name for name in names if name in function), None)


def racing_frame(section):
    """The top frame of an access below the sanitizer's own; None when lost."""
    return next((f for f in frames(section) if not SANITIZER_FRAME.search(f)), None)


def qt_signature(report, names):
    """The suppressed Qt function the report belongs to, or None."""
    sections = re.split(r'\n(?=  \S)', report)
    racing = [racing_frame(s) for s in sections if ACCESS_SECTION.match(s)]
    known = [f for f in racing if f is not None]
    if not known or not all(QT_FRAME.search(f) for f in known):
        return None
    signature = next((n for n in (named(f, names) for f in known) if n), None)
    if signature is None:
        # The top frame is often one of Qt's inline helpers (a pointer's
        # get(), an atomic load): the function they run in counts, as long
        # as the stack is still inside Qt.
        for section in sections:
            if not ACCESS_SECTION.match(section):
                continue
            for f in frames(section):
                if SANITIZER_FRAME.search(f):
                    continue
                if not QT_FRAME.search(f):
                    break
                signature = signature or named(f, names)
    if signature is None and len(known) < len(racing):
        for section in sections:
            if HEAP_SECTION.match(section):
                signature = next((n for n in (named(f, names) for f in frames(section)) if n), None)
                break
    return signature


def run_test(test, log_root):
    name, command, env, cwd = test
    log_dir = os.path.join(log_root, name)
    shutil.rmtree(log_dir, ignore_errors=True)
    os.makedirs(log_dir)
    e = dict(os.environ)
    e.update(env)
    data = env.get('TARVEX_DATA_DIR')
    if data:
        shutil.rmtree(data, ignore_errors=True)
        os.makedirs(data, exist_ok=True)
    # history_size=7 keeps the most of the older accesses' stacks.
    e['TSAN_OPTIONS'] = ('halt_on_error=0 exitcode=0 report_signal_unsafe=0 history_size=7 '
                         'log_path=%s/tsan' % log_dir)
    # QtTest's own watchdog would end a slowed-down test function at 5 min.
    e['QTEST_FUNCTION_TIMEOUT'] = str(TEST_TIMEOUT_S * 1000)
    started = time.time()
    with open(os.path.join(log_dir, 'output.txt'), 'w') as out:
        try:
            rc = subprocess.run(command, env=e, cwd=cwd, stdout=out,
                                stderr=subprocess.STDOUT, timeout=TEST_TIMEOUT_S).returncode
        except subprocess.TimeoutExpired:
            rc = 'timeout'
    reports = []
    for f in sorted(os.listdir(log_dir)):
        if f.startswith('tsan'):
            with open(os.path.join(log_dir, f), errors='replace') as r:
                text = r.read()
            found = split_reports(text)
            # The sanitizer's own failure (a thread after a fork, say) ends
            # the process with exit code 0 here.
            rest = [chunk for chunk in text.split(SEPARATOR) if chunk not in found]
            fatal = [line for chunk in rest for line in chunk.splitlines()
                     if 'ThreadSanitizer' in line and 'ThreadSanitizer: reported' not in line]
            if fatal and rc == 0:
                rc = 'sanitizer: ' + fatal[0]
            reports += found
    with open(os.path.join(log_dir, 'output.txt'), errors='replace') as out:
        output = out.read()
    if rc == 0 and '********* Start testing' in output and '\nTotals:' not in output:
        rc = 'ended before its totals'
    return name, rc, reports, time.time() - started


def main():
    build_dir, log_root, suppressions = (os.path.abspath(a) for a in sys.argv[1:4])
    pattern = sys.argv[4] if len(sys.argv) > 4 else ''
    names = load_suppressions(suppressions)
    tests = list_tests(build_dir, pattern)
    os.makedirs(log_root, exist_ok=True)
    jobs = int(os.environ.get('TARVEX_JOBS', os.cpu_count() or 4))
    ours = []
    qt = collections.Counter()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for name, rc, reports, seconds in pool.map(lambda t: run_test(t, log_root), tests):
            mine = 0
            for report in reports:
                signature = qt_signature(report, names)
                if signature:
                    qt[signature] += 1
                else:
                    mine += 1
                    ours.append((name, report))
            if rc != 0:
                failed.append(name)
            print('%-36s %4.0f s  %s  reports: %d ours, %d inside Qt' %
                  (name, seconds, 'passed' if rc == 0 else 'FAILED (%s)' % rc, mine, len(reports) - mine),
                  flush=True)
    for name, report in ours:
        print('\n--- %s\n%s' % (name, report.strip()))
    print()
    for signature, count in qt.most_common():
        print('inside Qt (%s): %d' % (signature, count))
    print('%d tests, %d failed, %d reports in our code, %d inside Qt; logs in %s' %
          (len(tests), len(failed), len(ours), sum(qt.values()), log_root))
    if failed:
        print('failed under the sanitizer: ' + ' '.join(failed) + ' (output.txt in each log folder)')
    return 1 if ours or failed else 0


if __name__ == '__main__':
    sys.exit(main())
