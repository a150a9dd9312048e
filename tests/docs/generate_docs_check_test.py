#!/usr/bin/env python3
"""script/generate_docs.py --check fails on what a reader of the reference would miss:
a name without a description, one that names more or fewer parameters than the table
gives, or a command that does not say what it does with bad input. Each case runs on small tables of its own: the pages are written from
them first, so that only the descriptions themselves can fail the check."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, 'script', 'generate_docs.py')
sys.path.insert(0, os.path.join(ROOT, 'script'))
import generate_docs  # noqa: E402

TABLE = ('order\tkind\tclass\tlua_name\tcpp_name\tparams\tresult\tfield_type\tvirtual\tfirst_wins\tnote\tlist\t'
         'declared_by\tbase\taccess\n'
         '1\tcommand\t\tSpinTop\tSpinTop\tint,float\tint\t\t0\t1\t\tengine\t\t\t\n'
         '2\tcommand\t\tStopTop\tStopTop\t\tint\t\t0\t1\t\tengine\t\t\t\n')
LIST = 'toys/top.h SpinTop\ntoys/top.h StopTop\n'
FAMILIES = 'family\tsubsystem\tfirst\tintro\nTops\tToys\tSpinTop\tSpinning tops.\n'
SPIN = 'SpinTop\tturns, speed\tSpins the top.\n'
STOP = 'StopTop\t\tStops the top.\n'
ENTRIES = '## SpinTop\n\nErrors: none of its own.\n\n## StopTop\n\nErrors: none; a top at rest stays so.\n'


def run(args):
    """generate_docs.py's exit code with these arguments, and what it wrote to stderr."""
    err = io.StringIO()
    saved = sys.argv
    sys.argv = [SCRIPT] + args
    try:
        with contextlib.redirect_stderr(err):
            generate_docs.main()
        code = 0
    except SystemExit as e:
        code = e.code if isinstance(e.code, int) else 1
    finally:
        sys.argv = saved
    return code, err.getvalue()


def run_check(descriptions, entries=ENTRIES):
    """The exit code and output of --check on the fixture with these description lines
    and entries."""
    with tempfile.TemporaryDirectory() as d:
        files = {'bindings.tsv': TABLE, 'bound/tops.list': LIST, 'families.tsv': FAMILIES,
                 'descriptions.tsv': 'name\tparams\tdescription\n' + descriptions, 'entries/tops.md': entries}
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(d, name)), exist_ok=True)
            with open(os.path.join(d, name), 'w') as f:
                f.write(text)
        args = ['--table', os.path.join(d, 'bindings.tsv'), '--lists', os.path.join(d, 'bound'),
                '--families', os.path.join(d, 'families.tsv'), '--descriptions', os.path.join(d, 'descriptions.tsv'),
                '--out', os.path.join(d, 'reference')]
        code, err = run(args)
        if code != 0:
            return 'the pages were not written', err
        return run(args + ['--check'])


class CheckTest(unittest.TestCase):
    def test_described_fixture_passes(self):
        code, err = run_check(SPIN + STOP)
        self.assertEqual(code, 0, err)

    def test_descriptions_the_reader_would_miss_fail(self):
        cases = {
            'an empty description': SPIN + 'StopTop\t\t\n',
            'no line at all': SPIN,
            'a parameter name too many': 'SpinTop\tturns, speed, height\tSpins the top.\n' + STOP,
            'a parameter name too few': 'SpinTop\tturns\tSpins the top.\n' + STOP,
            'parameter names for a command without parameters': SPIN + 'StopTop\thow\tStops the top.\n',
        }
        for what, lines in cases.items():
            with self.subTest(what):
                code, err = run_check(lines)
                self.assertEqual(code, 1, err)

    def test_a_command_without_its_errors_fails(self):
        for what, entries in {'no entry': ENTRIES.split('## StopTop')[0],
                              'an entry without an Errors line': ENTRIES.split('Errors: none; ')[0] + 'A note.\n'}.items():
            with self.subTest(what):
                code, err = run_check(SPIN + STOP, entries)
                self.assertEqual(code, 1, err)
                self.assertIn('StopTop has no Errors line', err)


class BindingPlaceTest(unittest.TestCase):
    """A page's prose quotes the binding's place in a message ("kit.cpp:6@PositionEntity")
    only as its examples print it: the index's section on those messages is checked so."""

    PAGE = ('The message starts "%s: ".\n\n```lua\nPrint(select(2, pcall(PositionEntity)))\n-- kit.cpp:9@Lua\n```\n\n'
            '```output\nkit.cpp:6@PositionEntity: Argument 1 is nil or not a TEntity.\n```\n')

    def test_a_place_the_examples_print_passes(self):
        self.assertEqual(generate_docs.binding_place_problems({'a.md': self.PAGE % 'kit.cpp:6@PositionEntity'}), [])

    def test_a_place_no_example_prints_fails(self):
        for what, place in {'another line': 'kit.cpp:7@PositionEntity', 'another function': 'kit.cpp:6@MoveEntity',
                            'only in the code': 'kit.cpp:9@Lua'}.items():
            with self.subTest(what):
                found = generate_docs.binding_place_problems({'a.md': self.PAGE % place})
                self.assertEqual(len(found), 1, found)
                self.assertIn(place, found[0])

    def test_the_index_quotes_what_its_example_prints(self):
        self.assertEqual(generate_docs.binding_place_problems({'README.md': generate_docs.index_page(NoClasses())}), [])


class NoClasses:
    """Enough of a Surface for the index page."""
    rows = []
    classes = []


if __name__ == '__main__':
    unittest.main()
