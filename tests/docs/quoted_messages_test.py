#!/usr/bin/env python3
"""Every message that an entry's Errors paragraph quotes (script/entries/*.md) has a case
in quoted_messages.md, under the entry's name, with a line of output that reads as the
quote; e2etest_docs runs the cases and fails when one prints something else, so a quoted
message cannot drift from what the engine raises. Also fails on a case that shows no
quoted message of its entry, and checks the reading of quotes on small texts of its own.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, 'script'))
import docs_entries  # noqa: E402

TABLE = os.path.join(HERE, 'quoted_messages.md')
CODE = re.compile(r'`[^`]*`')
# What stands in front of a message in a case's output: the log's levels, the mark of a
# message box, the binding's place ("kit.cpp:316@lua_toquorobject: ").
PREFIX = re.compile(r'^(Warning: |Error: |Lua error: |Message box: |kit\.cpp:\d+@[A-Za-z_:]+: )')


def quotes(text):
    """The double-quoted texts of a paragraph, outside `code`. A quote may hold quotes of
    its own (Failed to load body "...". Path not found.): a mark with a blank or "(" before
    it and none after it opens one, any other mark closes the innermost."""
    text = CODE.sub(lambda m: ' ' * len(m.group(0)), text)
    found, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c != '"':
            continue
        before = text[i - 1] if i else ' '
        after = text[i + 1] if i + 1 < len(text) else ' '
        if depth == 0:
            depth, start = 1, i
        elif before in ' (' and not after.isspace():
            depth += 1
        else:
            depth -= 1
            if depth == 0:
                found.append(text[start + 1:i])
    if depth:
        found.append(text[start + 1:])
    return found


def pattern(quote):
    """The lines a quote stands for: "..." and a nested "path" are any text; a quote that
    ends in a blank is the start of a line."""
    parts = re.split(r'(\.\.\.|"path")', quote)
    body = ''.join('.*' if p == '...' else '".*"' if p == '"path"' else re.escape(p) for p in parts)
    return re.compile(body + ('.*' if quote.endswith(' ') else '') + r'\Z', re.S)


def reads_as(line, quote):
    wanted = pattern(quote)
    while True:
        if wanted.match(line):
            return True
        m = PREFIX.match(line)
        if not m:
            return False
        line = line[m.end():]


def problems(entries, cases):
    """entries: key -> Errors paragraph; cases: key -> the output blocks of its cases."""
    out = []
    for key, errors in sorted(entries.items()):
        wanted = [q for q in quotes(errors or '')]
        lines = [l for block in cases.get(key, []) for l in block.split('\n')]
        for q in wanted:
            if not q:
                out.append('%s: an empty quote in its Errors paragraph; write a value such as `""` in backticks' % key)
            elif not any(reads_as(l, q) for l in lines):
                out.append('%s: no case in quoted_messages.md shows "%s"' % (key, q))
    for key, blocks in sorted(cases.items()):
        wanted = [q for q in quotes(entries.get(key) or '') if q]
        for block in blocks:
            if not any(reads_as(l, q) for l in block.split('\n') for q in wanted):
                out.append('%s: a case in quoted_messages.md shows no message its Errors paragraph quotes:\n%s' %
                           (key, block))
    return out


def cases_of(text, filename):
    found, bad = docs_entries.parse(text, filename)
    cases = {}
    for e in found:
        cases.setdefault(e.key, []).extend(x.output for x in e.examples)
    return cases, bad


# Small texts of our own: (what, Errors paragraph, outputs of its cases, a piece of the
# problem expected, or None for none).
SELF_CHECKS = [
    ('a warning', 'the warning "Failed to load body "...". Path not found."',
     ['Warning: Failed to load body "". Path not found.'], None),
    ('a binding error', 'raises "Value at index (1) is not an object."',
     ['kit.cpp:316@lua_toquorobject: Value at index (1) is not an object.'], None),
    ('the start of a line', 'printed as "Lua error: " and the message', ['Lua error: [string "x"]:1: stop'], None),
    ('a path', 'the warning "Failed to load material "path": Path not found."',
     ['Warning: Failed to load material "abstract::x.mat": Path not found.'], None),
    ('no case', 'raises "Bad solid" and "Vertex index out of range"', ['Bad solid'], 'shows "Vertex index'),
    ('another text', 'raises "SetScale: the entity has been freed"', ['SetScale: the entity has been freed.'],
     'shows "SetScale'),
    ('a quote inside a longer message', 'raises "Value at index (1) is not an object."',
     ['kit.cpp:316@lua_toquorobject: Value at index (1) is not an object. Really.'], 'shows "Value'),
    ('a case that shows nothing quoted', 'raises "Bad solid"', ['Bad solid', 'nil'], 'shows no message'),
    ('code is no quote', 'gives `""` for "Bad solid"', ['Bad solid'], None),
    ('an empty quote', 'gives "" for nothing', [], 'an empty quote'),
]


def self_check():
    failures = []
    for what, errors, outputs, expected in SELF_CHECKS:
        cases = {'X': outputs} if outputs else {}
        found = problems({'X': errors}, cases)
        if expected is None and found:
            failures.append('%s: problems %s where none belong' % (what, found))
        if expected is not None and not any(expected in p for p in found):
            failures.append('%s: the problems are %s, where one should say %r' % (what, found, expected))
    return failures


def main():
    entries, bad = docs_entries.read_folder(os.path.join(ROOT, 'script', 'entries'))
    with open(TABLE) as f:
        cases, table_bad = cases_of(f.read(), os.path.relpath(TABLE, ROOT))
    failures = self_check() + bad + table_bad
    failures += ['%s: quoted_messages.md has cases for no such entry' % k for k in sorted(cases) if k not in entries]
    failures += problems({k: e.errors for k, e in entries.items()}, cases)
    for f in failures:
        sys.stderr.write(f + '\n')
    counted = sum(len([q for q in quotes(e.errors or '') if q]) for e in entries.values())
    print('%d quoted messages in %d entries, %d problems' % (counted, len(cases), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
