#!/usr/bin/env python3
""".ci/run runs the parts it should on a machine of so many cores, says which ran, and
fails when a part it should run left no marker. It runs here with a make that only
does what the real Makefile's recipes would do about markers (read from `make -n`), and
an nproc that gives the cores asked for; the packages count as installed."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REAL_MAKE = shutil.which('make')

# Records each call, then leaves the markers that the real recipe leaves, unless the
# part is named in STUB_SILENT (a part that ran nothing) or STUB_FAIL (a part that failed).
STUB_MAKE = '''#!/usr/bin/env bash
set -euo pipefail
echo "$*" >> "$STUB_LOG"
for part in $STUB_FAIL; do [ "$1" = "$part" ] && exit 2; done
for part in $STUB_SILENT; do [ "$1" = "$part" ] && exit 0; done
for marker in $("%s" -n "$@" | grep -o 'touch "[^"]*"' | cut -d'"' -f2 || true); do
  mkdir -p "$(dirname "$marker")"
  touch "$marker"
done
'''

# Every package asked about is installed.
DPKG_QUERY_ALL_INSTALLED = '''#!/bin/sh
for p in "$@"; do case "$p" in -*) ;; *) echo "$p install ok installed" ;; esac; done
'''


def run_ci(cores, silent='', fail=''):
    """CI's exit code, its output, and the make targets it asked for."""
    with tempfile.TemporaryDirectory() as d:
        bin_dir = os.path.join(d, 'bin')
        os.makedirs(bin_dir)
        stubs = {'make': STUB_MAKE % REAL_MAKE, 'nproc': '#!/bin/sh\necho %d\n' % cores,
                 'dpkg-query': DPKG_QUERY_ALL_INSTALLED}
        for name, text in stubs.items():
            path = os.path.join(bin_dir, name)
            with open(path, 'w') as f:
                f.write(text)
            os.chmod(path, 0o755)
        log = os.path.join(d, 'make.log')
        open(log, 'w').close()
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ['PATH'], STUB_LOG=log, STUB_SILENT=silent,
                   STUB_FAIL=fail, CI_MARKERS=os.path.join(d, 'markers'))
        env.pop('MAKEFLAGS', None)
        env.pop('MFLAGS', None)
        done = subprocess.run(['bash', os.path.join(ROOT, '.ci', 'run')], env=env, capture_output=True, text=True)
        with open(log) as f:
            targets = [line.split()[0] for line in f if line.strip()]
        return done.returncode, done.stdout + done.stderr, targets


class CiRunTest(unittest.TestCase):
    def test_every_part_runs_on_four_cores_or_more(self):
        for cores in (4, 8, 64):
            with self.subTest(cores=cores):
                code, out, targets = run_ci(cores)
                self.assertEqual(code, 0, out)
                self.assertEqual(targets, ['format-check', 'test', 'tidy', 'release-check', 'sanitize-test'], out)
                for part in ('format-check', 'test', 'tidy', 'release-check', 'sanitize'):
                    self.assertIn('CI: part %s ran.' % part, out)

    def test_the_sanitizer_part_is_skipped_below_four_cores_and_says_so(self):
        code, out, targets = run_ci(3)
        self.assertEqual(code, 0, out)
        self.assertEqual(targets, ['format-check', 'test', 'tidy', 'release-check'], out)
        self.assertIn('CI: part test ran.', out)
        self.assertIn('CI: part tidy ran.', out)
        self.assertIn('CI: part release-check ran.', out)
        self.assertIn('part sanitize skipped: this machine has 3 cores', out)

    def test_a_part_that_left_no_marker_fails_ci(self):
        for part, target in (('format-check', 'format-check'), ('test', 'test'), ('tidy', 'tidy'),
                             ('release-check', 'release-check'), ('sanitize', 'sanitize-test')):
            with self.subTest(part):
                code, out, _ = run_ci(8, silent=target)
                self.assertNotEqual(code, 0, out)
                self.assertIn('CI: part %s should have run, but left no marker.' % part, out)

    def test_a_part_that_failed_fails_ci(self):
        for target in ('format-check', 'test', 'tidy', 'release-check', 'sanitize-test'):
            with self.subTest(target):
                code, out, _ = run_ci(8, fail=target)
                self.assertNotEqual(code, 0, out)


if __name__ == '__main__':
    unittest.main()
