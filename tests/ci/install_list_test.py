#!/usr/bin/env python3
"""A fresh Debian machine gets every tool that CI and the Makefile call from
tools/install-deps.sh: each program they start (read from the Makefile's recipes as
`make -n` prints them, from .ci/run, and from the repository's scripts those run) comes
from a package in its list or from an essential package, and each entry point runs the
installer before the first tool it needs."""
import os
import re
import shlex
import shutil
import subprocess
import unittest

from make_dry_run import ROOT, dry_run

INSTALLER = 'tools/install-deps.sh'
# Words after which the next word is a command again.
KEYWORDS = {'if', 'then', 'else', 'elif', 'fi', 'do', 'done', 'while', 'until', '!', '{', '}', 'time'}
SEPARATORS = {';', '&&', '||', '|', '&', '(', ')', ';;', '\n'}
# Programs that start the program named by their first argument that is no option; the
# value is the options that take an argument of their own.
WRAPPERS = {'xargs': {'-I', '-n', '-P', '-d', '-E', '-L', '-s', '-a'}, 'xvfb-run': {'-s', '-n', '-f', '-e', '-p'},
            'env': {'-u'}, 'exec': set()}
# CMake generators and the program each runs.
GENERATORS = {'Ninja': 'ninja', 'Unix': 'make'}


def shell_words():
    """bash's builtins and keywords: names that need no program."""
    out = subprocess.run(['bash', '-c', 'compgen -b; compgen -k'], capture_output=True, text=True, check=True)
    return set(out.stdout.split())


SHELL_WORDS = shell_words()


def commands(script):
    """The commands a shell text starts, with the text of the line each stands on."""
    found = []
    text = script.replace('\\\n', ' ')
    for line in text.split('\n'):
        if line.lstrip().startswith('#'):
            continue
        found += [(word, line) for word in line_commands(line)]
        # Command substitutions inside quotes, which the split keeps whole.
        found += [(word, line) for word in re.findall(r'\$\(\s*([\w.+-]+)', line)]
        # What CMake is told to start: its build tool, compilers and their launcher.
        found += [(GENERATORS.get(g, g), line) for g in re.findall(r'\s-G\s*(\w+)', line)]
        found += [(word, line) for word in re.findall(r'-D\w*_(?:COMPILER|LAUNCHER)=([\w.+-]+)', line)]
    return found


def line_commands(line):
    lexer = shlex.shlex(line, posix=True, punctuation_chars=';&|()<>')
    lexer.whitespace_split = True
    lexer.commenters = ''
    try:
        tokens = list(lexer)
    except ValueError:  # an unclosed quote: the line continues a quoted text
        return []
    words = []
    # command: the next word starts a program; args: the program's arguments; for: a
    # loop's head; array: an array's items; wrapper: a wrapper's options, then a program.
    state, wrapper, option_argument = 'command', None, False
    for i, token in enumerate(tokens):
        following = tokens[i + 1] if i + 1 < len(tokens) else None
        if state == 'array':
            state = 'command' if token == ')' else 'array'
            continue
        if token in SEPARATORS or (token and set(token) <= set(';&|()')):
            state = 'command'
            continue
        if state in ('args', 'for'):
            continue
        if state == 'wrapper':
            if option_argument:
                option_argument = False
                continue
            if token.startswith('-'):
                option_argument = token in WRAPPERS[wrapper]
                continue
        if token[:1] in ('<', '>'):
            continue
        if token == 'for':
            state = 'for'
            continue
        if re.match(r'^[A-Za-z_][A-Za-z_0-9]*\+?=', token):
            if token.endswith('=') and following == '(':
                state = 'array'
            continue
        if token in KEYWORDS:
            continue
        words.append(token)
        state = 'args'
        if token in ('sh', 'bash') and following == '-c' and i + 2 < len(tokens):
            words += [w for w, _ in commands(tokens[i + 2])]
        elif token in WRAPPERS:
            state, wrapper, option_argument = 'wrapper', token, False
    return words


def phony_targets():
    with open(os.path.join(ROOT, 'Makefile')) as f:
        for line in f:
            if line.startswith('.PHONY:'):
                return line.split(':', 1)[1].split()
    raise AssertionError('the Makefile names no .PHONY targets')


def path_variants(program):
    """The paths dpkg may know a program on PATH by: merged /usr keeps each file under
    the path its package gave."""
    path = shutil.which(program)
    names = [path, os.path.realpath(path)]
    for p in list(names):
        for a, b in (('/usr/bin/', '/bin/'), ('/bin/', '/usr/bin/'), ('/usr/sbin/', '/sbin/'), ('/sbin/', '/usr/sbin/')):
            if p.startswith(a):
                names.append(b + p[len(a):])
    return names


def packages_of(programs):
    """The Debian package that installs each program found on PATH (one dpkg query)."""
    variants = {program: path_variants(program) for program in programs}
    paths = sorted({p for names in variants.values() for p in names})
    done = subprocess.run(['dpkg-query', '-S'] + paths, capture_output=True, text=True)
    owner = {}
    for line in done.stdout.splitlines():  # "dash: /bin/sh", beside "diversion by ..."
        if not line.startswith('diversion by') and ': ' in line:
            package, path = line.split(': ', 1)
            owner[path.strip()] = package.split(',')[0].strip()
    return {program: next((owner[p] for p in names if p in owner), None) for program, names in variants.items()}


def essential_packages():
    done = subprocess.run(['dpkg-query', '-W', '-f=${Package} ${Essential}\n'], capture_output=True, text=True,
                          check=True)
    return {line.split()[0] for line in done.stdout.splitlines() if line.endswith(' yes')}


def listed_packages():
    done = subprocess.run(['bash', os.path.join(ROOT, INSTALLER), '--list'], capture_output=True, text=True,
                          check=True)
    return set(done.stdout.split())


def programs(text, seen=None):
    """(program, line) for every program a shell text starts, the repository's scripts
    that it runs followed (but the installer's own commands)."""
    seen = set() if seen is None else seen
    out = []
    for word, line in commands(text):
        for script in re.findall(r'(?:^|\s)(?:bash|sh)\s+([\w./-]+\.sh)\b', line):
            if script not in seen and script != INSTALLER and os.path.exists(os.path.join(ROOT, script)):
                seen.add(script)
                with open(os.path.join(ROOT, script)) as f:
                    out += [(p, line) for p, _ in programs(f.read(), seen)]
        if word in SHELL_WORDS or '/' in word or '$' in word or word.startswith('.'):
            continue
        out.append((word, line))
    return out


@unittest.skipUnless(shutil.which('dpkg-query'), 'the install list is of Debian packages')
class InstallListTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.listed = listed_packages()
        cls.essential = essential_packages()
        with open(os.path.join(ROOT, '.ci', 'run')) as f:
            cls.sources = {'.ci/run': f.read()}
        for target in phony_targets():
            cls.sources['make ' + target] = dry_run(target)
        called = {p for text in cls.sources.values() for p, _ in programs(text)}
        cls.package = packages_of([p for p in called if shutil.which(p)])

    def needs_installing(self, program):
        package = self.package.get(program)
        return package is None or package not in self.essential

    def test_every_called_program_comes_from_a_listed_or_essential_package(self):
        problems = set()
        for source, text in self.sources.items():
            for program, line in programs(text):
                package = self.package.get(program)
                if package is None:
                    problems.add('%s: %s is called but no installed package has it (%s)' %
                                 (source, program, line.strip()))
                elif package not in self.listed and package not in self.essential:
                    problems.add('%s: %s comes from the package %s, which %s does not install' %
                                 (source, program, package, INSTALLER))
        self.assertEqual(sorted(problems), [])

    def test_every_entry_point_installs_before_its_first_tool(self):
        for source, text in self.sources.items():
            if source == 'make deps':
                continue
            with self.subTest(source):
                installed = False
                for line in text.replace('\\\n', ' ').split('\n'):
                    if re.search(r'(^|\s)%s(\s|$)' % re.escape(INSTALLER), line):
                        installed = True
                        continue
                    needs = [p for p, _ in programs(line) if self.needs_installing(p)]
                    self.assertTrue(installed or not needs,
                                    '%s calls %s before %s has run: %s' % (source, needs, INSTALLER, line.strip()))

    def test_the_reading_finds_the_tools_ci_needs(self):
        # A reading that found nothing would pass the tests above on any list.
        for tool in ('make', 'cmake', 'ctest', 'ninja', 'ccache', 'xvfb-run', 'clang-format-14', 'run-clang-tidy-14',
                     'clang-tidy-diff-14.py', 'git', 'clang-14'):
            self.assertIn(tool, self.package)


if __name__ == '__main__':
    unittest.main()
