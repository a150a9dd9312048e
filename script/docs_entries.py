"""The hand-written part of a reference entry beyond its one-line description: the
files script/entries/*.md. The format is told in docs/reference/README.md (written by
generate_docs.py from ENTRY_FORMAT below); in short:

    ## PositionEntity

    A paragraph or more that the one-line description has no room for.

    - position: metres, in the parent's space unless global is 1
    - global: 0 (default) the parent's space, 1 the world's

    Errors: raises "..." after FreeEntity.

    ```lua
    local pivot = CreatePivot(nil)
    ...
    ```

    ```output
    what the block prints
    ```

Text before the first "## " heading of a file is for its maintainers and is not shown.
"""
import os
import re

PARAM = re.compile(r'^- ([A-Za-z_][A-Za-z0-9_]*): (.+)$')
FENCE = re.compile(r'^```(.*)$')


class Example:
    def __init__(self, code, output, where):
        self.code = code
        self.output = output
        self.where = where  # "file:line" of the ```lua fence


class Entry:
    def __init__(self, key, where):
        self.key = key
        self.where = where
        self.notes = []      # paragraphs, in order
        self.params = {}     # parameter name -> text
        self.param_order = []
        self.errors = None
        self.examples = []


def _paragraphs(lines):
    """Groups the lines of an entry body into paragraphs and fenced blocks:
    ('text', [lines], line number) and ('fence', info, [lines], line number, closed)."""
    out = []
    i = 0
    while i < len(lines):
        number, line = lines[i]
        m = FENCE.match(line)
        if m:
            info = m.group(1).strip()
            body = []
            i += 1
            closed = False
            while i < len(lines):
                if lines[i][1].rstrip() == '```':
                    closed = True
                    i += 1
                    break
                body.append(lines[i][1])
                i += 1
            out.append(('fence', info, body, number, closed))
            continue
        if not line.strip():
            i += 1
            continue
        para = []
        start = number
        while i < len(lines) and lines[i][1].strip() and not FENCE.match(lines[i][1]):
            para.append(lines[i][1])
            i += 1
        out.append(('text', para, start))
    return out


def _split_params(para):
    """A paragraph of "- name: text" lines (continuation lines indented) into items;
    None when the paragraph is not such a list."""
    if not PARAM.match(para[0]):
        return None
    items = []
    for line in para:
        m = PARAM.match(line)
        if m:
            items.append([m.group(1), m.group(2).strip()])
        elif line.startswith('  ') and items:
            items[-1][1] += ' ' + line.strip()
        else:
            return None
    return items


def parse(text, filename):
    """Entries of one file, and the problems found in it."""
    entries, problems = [], []
    current = None
    body = []

    def finish():
        if current is None:
            return
        parts = _paragraphs(body)
        k = 0
        while k < len(parts):
            part = parts[k]
            where = '%s:%d' % (filename, part[-1] if part[0] == 'text' else part[3])
            if part[0] == 'text':
                para = part[1]
                items = _split_params(para)
                if items is not None:
                    for name, words in items:
                        if name in current.params:
                            problems.append('%s: %s describes parameter %s twice' % (where, current.key, name))
                        current.params[name] = words
                        current.param_order.append(name)
                elif para[0].startswith('- '):
                    problems.append('%s: %s: a list in an entry names parameters, as "- name: text"' %
                                    (where, current.key))
                elif para[0].startswith('Errors:'):
                    if current.errors is not None:
                        problems.append('%s: %s has two Errors lines' % (where, current.key))
                    current.errors = ' '.join(l.strip() for l in para)[len('Errors:'):].strip()
                    if not current.errors:
                        problems.append('%s: %s: the Errors line is empty' % (where, current.key))
                else:
                    current.notes.append(' '.join(l.strip() for l in para))
                k += 1
                continue
            _, info, lines, number, closed = part
            if not closed:
                problems.append('%s: %s: a code block is not closed' % (where, current.key))
            if info == 'lua':
                nxt = parts[k + 1] if k + 1 < len(parts) else None
                if nxt is None or nxt[0] != 'fence' or nxt[1] != 'output':
                    problems.append('%s: %s: the example has no ```output block after it (what it prints)' %
                                    (where, current.key))
                    k += 1
                    continue
                if not nxt[4]:
                    problems.append('%s:%d: %s: a code block is not closed' % (filename, nxt[3], current.key))
                current.examples.append(Example('\n'.join(lines), '\n'.join(nxt[2]), where))
                k += 2
                continue
            if info == 'output':
                problems.append('%s: %s: an ```output block with no ```lua example before it' % (where, current.key))
            else:
                problems.append('%s: %s: a code block is ```lua (an example) or ```output (what it prints), not ```%s' %
                                (where, current.key, info))
            k += 1
        entries.append(current)

    for number, line in enumerate(text.split('\n'), 1):
        if line.startswith('## '):
            finish()
            current = Entry(line[3:].strip(), '%s:%d' % (filename, number))
            body = []
        elif current is not None:
            body.append((number, line))
    finish()
    return entries, problems


def read_folder(folder):
    """Every entry of the folder's *.md files, by key, and the problems found."""
    entries, problems = {}, []
    if not os.path.isdir(folder):
        return entries, problems
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.md') or name == 'README.md':
            continue
        path = os.path.join(folder, name)
        with open(path) as f:
            found, bad = parse(f.read(), os.path.relpath(path, os.path.dirname(os.path.dirname(folder))))
        problems += bad
        for e in found:
            if e.key in entries:
                problems.append('%s: %s already has an entry at %s' % (e.where, e.key, entries[e.key].where))
                continue
            entries[e.key] = e
    return entries, problems
