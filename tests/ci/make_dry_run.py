"""The Makefile's recipes for a target as `make -n` prints them (variables expanded),
from the top folder and free of an outer make's settings (ctest under `make test`)."""
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def dry_run(target):
    env = {k: v for k, v in os.environ.items() if k not in ('MAKEFLAGS', 'MFLAGS', 'MAKELEVEL', 'CI_MARKERS')}
    done = subprocess.run(['make', '--no-print-directory', '-n', target], cwd=ROOT, env=env, capture_output=True,
                          text=True)
    if done.returncode != 0:
        raise AssertionError('make -n %s failed: %s' % (target, done.stderr))
    return done.stdout
