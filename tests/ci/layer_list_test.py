#!/usr/bin/env python3
"""The layer folders are listed once, in GH_LAYERS (cmake/Engine.cmake): what clang-tidy
checks (the Makefile's tidy and tidy-diff) and the tidy configuration take every layer
from there and name no other folder.
  layer_list_test.py <GH_LAYERS as CMake configured it, joined by ",">"""
import os
import re
import subprocess
import sys
import unittest

from make_dry_run import ROOT, dry_run

LAYERS = []


def folder_lists(text):
    """Every "(a|b|...)" alternation of plain folder names in a text, as a list."""
    return [group.split('|') for group in re.findall(r'\(((?:[a-z_]+\|)+[a-z_]+)\)', text)]


class LayerListTest(unittest.TestCase):
    def assertLayers(self, folders, where):
        self.assertEqual(folders, LAYERS, '%s names other folders than GH_LAYERS' % where)

    def test_the_order_prints_as_cmake_reads_it(self):
        done = subprocess.run(['cmake', '-P', os.path.join(ROOT, 'cmake', 'print_layers.cmake')],
                              capture_output=True, text=True, check=True)
        self.assertLayers(done.stdout.strip().split('|'), 'cmake/print_layers.cmake')

    def test_tidy_checks_every_layer_and_its_headers(self):
        line = next(l for l in dry_run('tidy').splitlines() if 'run-clang-tidy' in l)
        header_filter = re.search(r"-header-filter='([^']*)'", line).group(1)
        units = line.split("'")[-2]
        for what, pattern in (('the header filter', header_filter), ('the units', units)):
            with self.subTest(what):
                lists = folder_lists(pattern)
                self.assertEqual(len(lists), 1, pattern)
                self.assertLayers(lists[0], 'make tidy: ' + what)

    def test_tidy_diff_checks_every_layer(self):
        line = next(l for l in dry_run('tidy-diff').splitlines() if 'tidy-diff.sh' in l)
        self.assertLayers(line.split("'")[-2].split('|'), 'make tidy-diff')

    def test_the_tidy_config_keeps_no_copy_of_the_list(self):
        with open(os.path.join(ROOT, '.clang-tidy')) as f:
            config = f.read()
        self.assertNotIn('HeaderFilterRegex', config)
        self.assertEqual([l for l in folder_lists(config) if set(l) & set(LAYERS)], [])


if __name__ == '__main__':
    LAYERS = sys.argv.pop(1).split(',')
    unittest.main()
