#!/usr/bin/env python3
"""Writes the scripting reference (docs/reference/) from the declaration table
(bindings.tsv), the lists of what is built (bound/*.list) and our own words beside
them: descriptions.tsv (one line per command, class, method and field, with the names
of their parameters) and command_families.tsv (the groups of global commands).

    python3 script/generate_docs.py            rewrites docs/reference/
    python3 script/generate_docs.py --check    fails when docs/reference/ is out of date
                                               or a name has no description
    python3 script/generate_docs.py --out DIR  writes the pages into DIR (the build)

The table and the lists are read with the binding generator's own readers, so the
reference shows what the binding registers.
"""
import argparse
import csv
import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402  (the binding generator: its table and list readers)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GLOBAL_KINDS = ('command', 'framework', 'listenum', 'app')
UPDATE = 'python3 script/generate_docs.py'


def fail(msg):
    sys.stderr.write('generate_docs.py: ' + msg + '\n')
    sys.exit(1)


def read_tsv(path, columns):
    """Rows of a hand-written TSV file; lines starting with '#' and blank lines are skipped."""
    with open(path, newline='') as f:
        lines = [l for l in f if l.strip() and not l.startswith('#')]
    reader = csv.DictReader(io.StringIO(''.join(lines)), delimiter='\t', quoting=csv.QUOTE_NONE)
    missing = [c for c in columns if c not in (reader.fieldnames or [])]
    if missing:
        fail('%s: missing columns %s' % (path, ', '.join(missing)))
    out = []
    for r in reader:
        if None in r or any(r[c] is None for c in columns):
            fail('%s: a line has more or fewer cells than the header: %r' % (path, r))
        out.append({c: r[c].strip() for c in columns})
    return out


class Surface:
    """The table's rows arranged for the reference, with their descriptions."""

    def __init__(self, rows, model, descriptions, families):
        self.rows = rows
        self.model = model
        self.ctors = {r['class']: r for r in rows if r['kind'] == 'constructor'}
        self.classes = [r['class'] for r in rows if r['kind'] == 'constructor']
        self.text = {}
        self.names = {}
        self.problems = []
        seen = set()
        for d in descriptions:
            key = d['name']
            if key in seen:
                self.problems.append('%s is described twice' % key)
            seen.add(key)
            self.text[key] = d['description']
            self.names[key] = [n.strip() for n in d['params'].split(',')] if d['params'] else []
        self.families = families
        self.check()

    # ---- keys and names --------------------------------------------------------------

    @staticmethod
    def key(r):
        if r['kind'] in GLOBAL_KINDS:
            return r['lua_name']
        if r['kind'] == 'constructor':
            return r['class']
        return '%s%s%s' % (r['class'], ':' if r['kind'] == 'method' else '.', r['lua_name'])

    def unreachable(self, r):
        """A second registration of a name in one class: scripts always get the first."""
        return r['first_wins'] == '0'

    def own_row(self, r):
        """The row whose wrapper an override shares (its description by default)."""
        return self.model.declaring_row(r) if r['kind'] == 'method' and r['virtual'] == '1' else r

    def needs_description(self, r):
        return not self.unreachable(r) and not (r['kind'] == 'method' and r['virtual'] == '1')

    def description(self, r):
        if self.unreachable(r):
            return ('Never reached: registered after another %s of this class, which is the one '
                    'scripts call.' % r['lua_name'])
        text = self.text.get(self.key(r))
        if text is None and r['kind'] == 'method' and r['virtual'] == '1':
            text = self.text.get(self.key(self.own_row(r)))
        return text or '**No description.**'

    def param_names(self, r):
        names = self.names.get(self.key(r))
        if names is None and r['kind'] == 'method' and r['virtual'] == '1':
            names = self.names.get(self.key(self.own_row(r)))
        return names or []

    def check(self):
        keys = {}
        for r in self.rows:
            keys.setdefault(self.key(r), r)  # a name registered twice: the first is the one reached
        for r in self.rows:
            k = self.key(r)
            if self.needs_description(r) and not self.text.get(k):
                self.problems.append('%s has no description' % k)
        for k in self.text:
            r = keys.get(k)
            if r is None:
                self.problems.append('%s is described but the table has no such name' % k)
                continue
            names = self.names[k]
            if names and len(names) != len(r['params']):
                self.problems.append('%s names %d parameters; the table gives %d' % (k, len(names), len(r['params'])))
        first = {f['first'] for f in self.families}
        globals_ = [r['lua_name'] for r in self.rows if r['kind'] in GLOBAL_KINDS]
        for name in first:
            if name not in globals_:
                self.problems.append('command_families.tsv: %s is not a global command' % name)
        if globals_ and globals_[0] not in first:
            self.problems.append('command_families.tsv: the first family must start at %s' % globals_[0])

    # ---- types ---------------------------------------------------------------------------

    def type_text(self, kind, link=True):
        if kind in ('int', 'string'):
            return kind
        if kind == 'float':
            return 'number'
        if kind == 'double':
            return 'number (double precision)'
        if kind == 'Object':
            return 'object'
        if kind == 'none':
            return 'nothing'
        for prefix, word in (('array3:', '3-D table of '), ('array2:', '2-D table of '), ('array:', 'table of ')):
            if kind.startswith(prefix):
                return word + self.type_text(kind[len(prefix):], link)
        if kind.startswith('object:'):
            return self.class_ref(kind[len('object:'):], link)
        fail('unknown type %r' % kind)

    def class_ref(self, cls, link=True):
        name = generate.script_name(cls)
        if link and cls in self.ctors:
            return '[%s](classes.md#%s)' % (name, anchor(name))
        return name

    def nil_allowed(self, r, k):
        """Whether parameter k (1-based) takes nil: where the binding allows it."""
        if r['params'][k - 1] == 'Object':
            return True
        opts = self.model.options(self.own_row(r)) or {}
        allowed = opts.get('nil', '')
        return allowed == '*' or str(k) in allowed.split(',')

    def signature(self, r):
        names = self.param_names(r)
        if len(names) != len(r['params']):
            names = []  # reported by check()
        parts = []
        for k, kind in enumerate(r['params'], 1):
            t = self.type_text(kind)
            if kind.startswith('object:') and self.nil_allowed(r, k):
                t += ' or nil'
            parts.append('%s: %s' % (names[k - 1], t) if names else t)
        result = self.type_text(r['result'])
        return '(%s) → %s' % (', '.join(parts), result)

    # ---- fields ---------------------------------------------------------------------------

    def field_access(self, r):
        if r['access'] == 'none':
            return 'none: multi-dimensional, reading or writing it raises an error'
        opts = self.model.options(r)
        if opts is None:
            return 'not implemented yet'
        if opts.get('readonly') == '1':
            return 'read only: kept by the engine'
        if 'setter' in opts:
            return 'read, write: the engine applies the change'
        if opts.get('nonnull') == '1':
            return 'read, write (not nil)'
        return 'read, write'


def anchor(title):
    """The anchor a Markdown renderer makes of a heading."""
    out = ''
    for ch in title.lower():
        if ch.isalnum() or ch in '-_':
            out += ch
        elif ch == ' ':
            out += '-'
    return out


def cell(text):
    return text.replace('|', '\\|')


HEADER = ('<!-- Generated by script/generate_docs.py from script/bindings.tsv, script/bound/*.list,\n'
          '     script/descriptions.tsv and script/command_families.tsv. Do not edit: change those\n'
          '     files and run `%s`. -->\n' % UPDATE)


def index_page(s):
    globals_ = [r for r in s.rows if r['kind'] in GLOBAL_KINDS]
    out = [HEADER, '# Scripting reference', '',
           'Everything a script can call: the %d global commands and the %d classes whose objects scripts '
           'handle, with their methods and fields. The pages are made from the same table as the '
           'engine\'s script binding, so they list exactly what the binding registers.'
           % (len(globals_), len(s.classes)), '',
           '- [Global commands](commands.md), by subsystem',
           '- [Classes](classes.md): their methods, fields and constructors',
           '- [First steps](../first-steps.md): how the application runs a script, with complete examples',
           '', '## Reading the signatures', '',
           '`PositionEntity(entity: TEntity, position: Vec3, global: int) → int` is called as '
           '`PositionEntity(box, Vec3(0, 2, 0), 1)`; a method such as `TEntity:SetPosition(position: Vec3, '
           'global: int) → int` as `box:SetPosition(Vec3(0, 2, 0), 1)`.', '',
           '| type | what a script passes or gets |', '|---|---|',
           '| int | a whole number; true and false count as 1 and 0; a fraction is rounded to the nearest '
           'whole number, halves to even (the application functions cut it toward zero) |',
           '| number | a number, kept in single precision (about 7 digits) unless marked double precision |',
           '| string | a Lua string |',
           '| a class name | an object of that class or of a class derived from it |',
           '| object | any engine object; also a Lua string or table, which the engine keeps as an object |',
           '| table of ... | a Lua table with the keys 1 to n |',
           '| nothing | the function returns no value |', '',
           '- A missing argument at the end counts as 0, 0.0, the empty string or nil, by its type; '
           '`UpdateWorld()` is `UpdateWorld(0)`.',
           '- An object argument that is nil or of another class raises a Lua error naming the argument '
           '("Argument 1 is nil or not a TEntity."), unless the signature says "or nil". A method called '
           'on nil or on an object of another class raises "No instance for call to ...".',
           '- An entity used after it was freed, an index out of range and other input the engine cannot '
           'use raise a Lua error too; `pcall` catches all of these.',
           '- Every command returns one value (the application functions may return none). A command whose '
           'work has no result returns 0; an object result that is missing arrives as nil.',
           '- Angles are in degrees unless a description says otherwise; distances in metres (world units).',
           '- Each class has a constructor global, `New` followed by its name (`NewTEntity()`). It makes a '
           'bare object with the class\'s defaults, not set up as the commands that create such objects '
           'set it up (`CreatePivot`, `CreateBodyBox`, `LoadSound` ...): use those commands to make what '
           'a script works with.',
           '- Fields marked "read only" are kept by the engine; writing them raises a Lua error.', '']
    return '\n'.join(out)


def commands_page(s):
    out = [HEADER, '# Global commands', '',
           'Every global function the engine and the application define, grouped by the subsystem '
           'that carries them out. The [index](README.md) explains the signatures.', '']
    groups = []  # (family, rows)
    starts = {f['first']: f for f in s.families}
    for r in s.rows:
        if r['kind'] not in GLOBAL_KINDS:
            continue
        if r['lua_name'] in starts:
            groups.append((starts[r['lua_name']], []))
        groups[-1][1].append(r)
    for family, rows in groups:
        out.append('- [%s](#%s) (%d)' % (family['family'], anchor(family['family']), len(rows)))
    out.append('')
    for family, rows in groups:
        out += ['## ' + family['family'], '', '%s. %s' % (family['subsystem'], family['intro']), '']
        for r in rows:
            out.append('### ' + r['lua_name'])
            out.append('')
            out.append('`%s`%s' % (r['lua_name'], s.signature(r)))
            out.append('')
            out.append(s.description(r))
            out.append('')
    return '\n'.join(out)


def classes_page(s):
    out = [HEADER, '# Classes', '',
           'The classes whose objects scripts handle, in the order the binding registers them. An object '
           'answers the methods and fields of its class and of every class above it; where a class lists '
           'a method of a class above it again, its objects do that method their own way. Every object '
           'also answers ToString, Compare and SendMessage. The [index](README.md) explains the signatures.', '']
    bases = {c: s.ctors[c]['base'] for c in s.classes}
    children = {c: [d for d in s.classes if bases[d] == c] for c in s.classes}
    for c in s.classes:
        out.append('- [%s](#%s)' % (generate.script_name(c), anchor(generate.script_name(c))))
    out.append('')
    for c in s.classes:
        ctor = s.ctors[c]
        name = generate.script_name(c)
        out += ['## ' + name, '', s.description(ctor), '']
        facts = []
        base = bases[c]
        facts.append('Base: %s.' % (s.class_ref(base) if base in s.ctors else base))
        if children[c]:
            facts.append('Derived: %s.' % ', '.join(s.class_ref(d) for d in children[c]))
        facts.append('Constructor: `%s()` → %s.' % (ctor['lua_name'], name))
        if name != c:
            facts.append('The engine calls this class %s.' % c)
        out += [' '.join(facts), '']
        members = [r for r in s.rows if r['class'] == c and r['kind'] in ('method', 'field')]
        own = [r for r in members if r['kind'] == 'method' and r['virtual'] == '0']
        overrides = [r for r in members if r['kind'] == 'method' and r['virtual'] == '1']
        fields = [r for r in members if r['kind'] == 'field']
        if own:
            out += ['### %s methods' % name, '']
            for r in own:
                out.append('- `%s`%s  ' % (r['lua_name'], s.signature(r)))
                out.append('  ' + s.description(r))
            out.append('')
        if overrides:
            out += ['### Methods %s does its own way' % name, '']
            for r in overrides:
                declarer = s.own_row(r)['class']
                out.append('- `%s`%s, from %s  ' % (r['lua_name'], s.signature(r), s.class_ref(declarer)))
                out.append('  ' + s.description(r))
            out.append('')
        if fields:
            out += ['### %s fields' % name, '', '| field | type | access | description |', '|---|---|---|---|']
            for r in fields:
                out.append('| %s | %s | %s | %s |' % (r['lua_name'], cell(s.type_text(r['field_type'])),
                                                      s.field_access(r), cell(s.description(r))))
            out.append('')
    return '\n'.join(out)


def pages(s):
    return {'README.md': index_page(s), 'commands.md': commands_page(s), 'classes.md': classes_page(s)}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--table', default=os.path.join(HERE, 'bindings.tsv'))
    ap.add_argument('--lists', default=os.path.join(HERE, 'bound'))
    ap.add_argument('--descriptions', default=os.path.join(HERE, 'descriptions.tsv'))
    ap.add_argument('--families', default=os.path.join(HERE, 'command_families.tsv'))
    ap.add_argument('--out', default=os.path.join(ROOT, 'docs', 'reference'))
    ap.add_argument('--check', action='store_true', help='compare with --out instead of writing it')
    args = ap.parse_args()

    rows = generate.read_rows(args.table)
    for r in rows:
        if r['kind'] == 'constructor':
            generate.SCRIPT_NAMES[r['class']] = r['lua_name'][len('New'):]
    model = generate.Model(rows, generate.read_lists(args.lists))
    surface = Surface(rows, model, read_tsv(args.descriptions, ['name', 'params', 'description']),
                      read_tsv(args.families, ['family', 'subsystem', 'first', 'intro']))
    written = pages(surface)

    if args.check:
        problems = list(surface.problems)
        for name, text in written.items():
            path = os.path.join(args.out, name)
            if not os.path.exists(path):
                problems.append('%s is missing' % path)
            else:
                with open(path, newline='') as f:
                    if f.read() != text:
                        problems.append('%s is out of date' % path)
        if os.path.isdir(args.out):
            for name in sorted(os.listdir(args.out)):
                if name not in written:
                    problems.append('%s is not a page of the reference' % os.path.join(args.out, name))
        if problems:
            fail('\n  '.join(['the scripting reference needs work:'] + problems) +
                 '\nDescribe every name in script/descriptions.tsv, then run `%s`.' % UPDATE)
        return

    for p in surface.problems:
        sys.stderr.write('generate_docs.py: warning: %s\n' % p)
    os.makedirs(args.out, exist_ok=True)
    for name, text in written.items():
        # Always written, so that the build sees the pages newer than what they come from.
        with open(os.path.join(args.out, name), 'w', newline='') as f:
            f.write(text)


if __name__ == '__main__':
    main()
