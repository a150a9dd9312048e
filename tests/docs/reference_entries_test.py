#!/usr/bin/env python3
"""What generate_docs.py --check finds in entries of our own making: nothing in a
well-formed entry, and in each malformed one the reason a maintainer needs. The real
table, descriptions, tables and entries are used, with the fixture's entries in place of
those of script/entries/ for the same names."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, 'script')
sys.path.insert(0, SCRIPT)
import docs_entries  # noqa: E402
import generate  # noqa: E402
import generate_docs as gd  # noqa: E402

GOOD = '''## PositionEntity

A note.

- position: metres
- global: 0 or 1

Errors: none here.

```lua
Print(1)
```

```output
1
```
'''

# (what is wrong, the entry file, a piece of the message --check must give)
BAD = [
    ('an example without its output', '## PositionEntity\n\n```lua\nPrint(1)\n```\n\nText.\n',
     'the example has no ```output block'),
    ('an output without an example', '## PositionEntity\n\n```output\n1\n```\n',
     'an ```output block with no ```lua example'),
    ('a code block of another kind', '## PositionEntity\n\n```python\nprint(1)\n```\n', 'not ```python'),
    ('an example never closed', '## PositionEntity\n\n```lua\nPrint(1)\n', 'a code block is not closed'),
    ('an output block never closed', '## PositionEntity\n\n```lua\nPrint(1)\n```\n\n```output\n1\n',
     'a code block is not closed'),
    ('a parameter the command does not have', '## PositionEntity\n\n- speed: metres\n',
     'PositionEntity has no parameter speed'),
    ('a list that names no parameter', '## PositionEntity\n\n- a plain point\n', 'a list in an entry names parameters'),
    ('two Errors lines', '## PositionEntity\n\nErrors: one.\n\nErrors: two.\n', 'has two Errors lines'),
    ('a name the table lacks', '## PositionEntitty\n\nA note.\n', 'the table has no such name'),
    ('the same name twice', GOOD + '\n' + GOOD, 'already has an entry'),
    ('a link to a heading that is not there', '## PositionEntity\n\nSee [there](commands.md#nowhere).\n',
     'leads to no heading'),
    ('a command that does not say what it does with bad input', '## PositionEntity\n\nA note.\n',
     'PositionEntity has no Errors line'),
    ('a method that does not say it', '## TEntity:SetPosition\n\nA note.\n', 'TEntity:SetPosition has no Errors line'),
]

# Names whose entry the fixture takes away: each must be missed.
WITHOUT = [('a method without an entry', 'TVec3:Length', 'TVec3:Length has no Errors line')]


class Reference:
    """The real table, descriptions and tables, read once; entries of each case."""

    def __init__(self):
        self.rows = generate.read_rows(os.path.join(SCRIPT, 'bindings.tsv'))
        for r in self.rows:
            if r['kind'] == 'constructor':
                generate.SCRIPT_NAMES[r['class']] = r['lua_name'][len('New'):]
        self.model = generate.Model(self.rows, generate.read_lists(os.path.join(SCRIPT, 'bound')))
        self.descriptions = gd.read_tsv(os.path.join(SCRIPT, 'descriptions.tsv'), ['name', 'params', 'description'])
        self.families = gd.read_tsv(os.path.join(SCRIPT, 'command_families.tsv'), ['family', 'subsystem', 'first', 'intro'])
        self.members = gd.read_tsv(os.path.join(SCRIPT, 'member_commands.tsv'), ['member', 'command'])
        self.internal = gd.read_patterns(os.path.join(SCRIPT, 'internal_members.txt'))
        self.entries, problems = docs_entries.read_folder(os.path.join(SCRIPT, 'entries'))
        if problems:
            raise SystemExit('script/entries/ has problems of its own: %s' % problems)

    def problems(self, entries_text, with_pages, without=()):
        """What --check reports of the fixture's entries in place of the real ones of the
        same names, the names `without` left with none (with_pages: also the links of
        the pages they make, which takes a second)."""
        found, bad = docs_entries.parse(entries_text, 'fixture.md')
        entries = {k: e for k, e in self.entries.items() if k not in without}
        mine = set()
        for e in found:
            if e.key in mine:
                bad.append('%s already has an entry' % e.key)
            mine.add(e.key)
            entries[e.key] = e
        s = gd.Surface(self.rows, self.model, self.descriptions, self.families, (entries, bad),
                       self.members, self.internal)
        return s.problems + (gd.link_problems(gd.pages(s)) if with_pages else [])


def main():
    failures = []
    ref = Reference()
    found = ref.problems(GOOD, with_pages=True)
    if found:
        failures.append('a well-formed entry has problems: %s' % found)
    for what, text, message in BAD:
        found = ref.problems(text, with_pages='](' in text)
        if not any(message in p for p in found):
            failures.append('%s: the problems found are %s, where one should say "%s"' % (what, found, message))
    for what, key, message in WITHOUT:
        found = ref.problems('', with_pages=False, without=(key,))
        if not any(message in p for p in found):
            failures.append('%s: the problems found are %s, where one should say "%s"' % (what, found, message))
    for f in failures:
        sys.stderr.write(f + '\n')
    print('%d cases, %d failed' % (len(BAD) + len(WITHOUT) + 1, len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
