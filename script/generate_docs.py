#!/usr/bin/env python3
"""Writes the scripting reference (docs/reference/) from the declaration table
(bindings.tsv), the lists of what is built (bound/*.list) and our own words beside
them:

- descriptions.tsv: one line per command, class, method and field, with the names of
  their parameters;
- entries/*.md: what an entry says beyond its line: parameters' units, ranges and
  defaults, an Errors line, longer notes, and examples with what they print;
- command_families.tsv: the groups of global commands;
- member_commands.tsv: the command that does what a class member does;
- internal_members.txt: the members only the engine sensibly calls, shown apart.

How an entry is written: script/README.md, "The scripting reference".

    python3 script/generate_docs.py            rewrites docs/reference/
    python3 script/generate_docs.py --check    fails when docs/reference/ is out of date,
                                               a name has no description, a description
                                               names the wrong number of parameters, a
                                               command or method has no Errors line, an
                                               entry is malformed (an example without
                                               what it prints, an unknown parameter ...)
                                               or a page quotes a place in the binding
                                               that no example of it prints
    python3 script/generate_docs.py --out DIR  writes the pages into DIR (the build)

The table and the lists are read with the binding generator's own readers, so the
reference shows what the binding registers. The files beside descriptions.tsv are found
in its folder (--descriptions); those that are missing count as empty.
"""
import argparse
import csv
import fnmatch
import io
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402  (the binding generator: its table and list readers)
import docs_entries  # noqa: E402
from docs_links import Linker, Page, broken_links, anchor_text as anchor  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GLOBAL_KINDS = ('command', 'framework', 'listenum', 'app')
UPDATE = 'python3 script/generate_docs.py'


def fail(msg):
    sys.stderr.write('generate_docs.py: ' + msg + '\n')
    sys.exit(1)


def read_tsv(path, columns, optional=False):
    """Rows of a hand-written TSV file; lines starting with '#' and blank lines are skipped."""
    if optional and not os.path.exists(path):
        return []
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


def read_patterns(path):
    """The lines of a list of names (fnmatch patterns); '#' starts a comment."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [l.split('#')[0].strip() for l in f if l.split('#')[0].strip()]


class Surface:
    """The table's rows arranged for the reference, with their descriptions and entries."""

    def __init__(self, rows, model, descriptions, families, entries=None, member_commands=(),
                 internal=()):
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
        self.entries, problems = entries if entries is not None else ({}, [])
        self.problems += problems
        self.by_key = {}
        for r in rows:
            self.by_key.setdefault(self.key(r), r)  # a name registered twice: the first is reached
        self.internal_patterns = list(internal)
        self.command_of = {}   # member key -> command
        self.members_of = {}   # command -> [member keys]
        for m in member_commands:
            self.command_of[m['member']] = m['command']
            self.members_of.setdefault(m['command'], []).append(m['member'])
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

    def needs_errors(self, r):
        """Commands and methods say what they do with bad input; an override shares the
        entry of the method it overrides."""
        return (r['kind'] in GLOBAL_KINDS or r['kind'] == 'method') and self.needs_description(r)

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

    def entry(self, r):
        e = self.entries.get(self.key(r))
        if e is None and r['kind'] == 'method' and r['virtual'] == '1':
            e = self.entries.get(self.key(self.own_row(r)))
        return e

    def internal(self, r):
        """A member that only the engine sensibly calls (shown on a page of its own)."""
        if r['kind'] not in ('method', 'field'):
            return False
        k = self.key(r)
        return any(fnmatch.fnmatchcase(k, p) for p in self.internal_patterns)

    def check(self):
        keys = self.by_key
        for r in self.rows:
            k = self.key(r)
            if self.needs_description(r) and not self.text.get(k):
                self.problems.append('%s has no description' % k)
            e = self.entries.get(k)
            if self.needs_errors(r) and not (e and e.errors):
                self.problems.append('%s: %s has no Errors line: say what it does with bad input, or that it '
                                     'raises nothing ("Errors: none of its own.")' %
                                     (e.where if e else 'script/entries', k))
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
        for k, e in self.entries.items():
            r = keys.get(k)
            if r is None:
                self.problems.append('%s: %s has an entry but the table has no such name' % (e.where, k))
                continue
            names = self.param_names(r)
            for p in e.param_order:
                if p not in names:
                    self.problems.append('%s: %s has no parameter %s (descriptions.tsv names %s)' %
                                         (e.where, k, p, ', '.join(names) or 'none'))
            if r['kind'] == 'field' and e.params:
                self.problems.append('%s: %s is a field: it has no parameters' % (e.where, k))
        for member, command in self.command_of.items():
            r = keys.get(member)
            if r is None or r['kind'] not in ('method', 'field'):
                self.problems.append('member_commands.tsv: %s is not a method or field' % member)
            c = keys.get(command)
            if c is None or c['kind'] not in GLOBAL_KINDS:
                self.problems.append('member_commands.tsv: %s is not a global command' % command)
        for p in self.internal_patterns:
            if not any(fnmatch.fnmatchcase(k, p) for k, r in keys.items() if r['kind'] in ('method', 'field')):
                self.problems.append('internal_members.txt: %s matches no method or field' % p)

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

    def ancestors(self, cls):
        """The class and the classes above it, nearest first."""
        out = []
        while cls in self.ctors:
            out.append(cls)
            cls = self.ctors[cls]['base']
        return out


def cell(text):
    return text.replace('|', '\\|')


HEADER = ('<!-- Generated by script/generate_docs.py from script/bindings.tsv, script/bound/*.list,\n'
          '     script/descriptions.tsv, script/entries/ and the tables beside them. Do not edit:\n'
          '     change those files and run `%s`. -->\n' % UPDATE)


# ---- the pages' anchors and links ---------------------------------------------------------

class Layout:
    """Where each name's heading lands: the anchors of every page, made in the order the
    pages write their headings, and the linker over them."""

    def __init__(self, s):
        self.s = s
        self.linker = Linker()
        self.anchors = {}  # key -> (page, anchor)
        self.pages = {}
        commands = self.page('commands.md')
        commands.heading('Global commands')
        for family, rows in command_groups(s):
            commands.heading(family['family'])
            for r in rows:
                self.place(s.key(r), 'commands.md', commands.heading(r['lua_name']))
        classes = self.page('classes.md')
        internals = self.page('internals.md')
        classes.heading('Classes')
        internals.heading('Engine-internal members')
        for c in s.classes:
            name = generate.script_name(c)
            self.place(c, 'classes.md', classes.heading(name))
            if name != c:
                self.linker.add(c, 'classes.md', self.anchors[c][1])
            own, overrides, fields = class_members(s, c, internal=False)
            if own:
                classes.heading('%s methods' % name)
            for r in own:
                self.place(s.key(r), 'classes.md', classes.heading(member_title(s, r)))
            if overrides:
                classes.heading('Methods %s does its own way' % name)
            if fields:
                fields_anchor = classes.heading('%s fields' % name)
                for r in fields:
                    self.place(s.key(r), 'classes.md', fields_anchor)
                for r in fields:
                    if field_has_details(s, r):
                        self.place(s.key(r), 'classes.md', classes.heading(member_title(s, r)))
            inside = class_members(s, c, internal=True)
            if any(inside):
                internals.heading(name)
                for r in inside[0] + inside[2]:
                    self.place(s.key(r), 'internals.md', internals.heading(member_title(s, r)))
        # Bare method names inside a class's entries mean the class's own methods.
        for r in s.rows:
            if r['kind'] == 'method' and r['virtual'] == '0' and not s.unreachable(r):
                self.linker.methods.setdefault(r['class'], {}).setdefault(r['lua_name'], s.key(r))

    def page(self, name):
        self.pages[name] = Page(name)
        return self.pages[name]

    def place(self, key, page, anchor_):
        self.anchors[key] = (page, anchor_)
        self.linker.add(key, page, anchor_, replace=True)
        r = self.s.by_key.get(key)
        if r is not None and r['kind'] == 'constructor':
            self.linker.add(generate.script_name(key), page, anchor_, replace=True)

    def href(self, key, from_page):
        page, a = self.anchors[key]
        return '#' + a if page == from_page else '%s#%s' % (page, a)

    def link(self, key, from_page, text=None):
        return '[%s](%s)' % (text or key, self.href(key, from_page))


def command_groups(s):
    groups = []  # (family, rows)
    starts = {f['first']: f for f in s.families}
    for r in s.rows:
        if r['kind'] not in GLOBAL_KINDS:
            continue
        if r['lua_name'] in starts:
            groups.append((starts[r['lua_name']], []))
        if groups:
            groups[-1][1].append(r)
    return groups


def class_members(s, c, internal):
    """A class's own methods, the methods it does its own way and its fields, the
    engine-internal ones or the others."""
    members = [r for r in s.rows if r['class'] == c and r['kind'] in ('method', 'field')
               and s.internal(r) == internal]
    own = [r for r in members if r['kind'] == 'method' and r['virtual'] == '0']
    overrides = [r for r in members if r['kind'] == 'method' and r['virtual'] == '1']
    fields = [r for r in members if r['kind'] == 'field']
    return own, overrides, fields


def member_title(s, r):
    return '%s%s%s' % (generate.script_name(r['class']), ':' if r['kind'] == 'method' else '.', r['lua_name'])


def field_has_details(s, r):
    e = s.entries.get(s.key(r))
    return e is not None and (e.notes or e.errors or e.examples)


# ---- an entry's text ---------------------------------------------------------------------

def entry_body(s, lay, r, page):
    """The lines of an entry after its signature: the description, notes, parameters,
    errors, the command or methods that do the same, and the examples."""
    key = s.key(r)
    context = s.ancestors(r['class'])  # empty for commands
    seen = set()

    def linked(text):
        return lay.linker.link_text(text, page, own=key, context=context, seen=seen)

    out = [linked(s.description(r)), '']
    e = s.entry(r)
    if e:
        for para in e.notes:
            out += [linked(para), '']
        names = s.param_names(r)
        described = [n for n in names if n in e.params]
        if described:
            out += ['Parameters:', '']
            out += ['- `%s`: %s' % (n, linked(e.params[n])) for n in described]
            out.append('')
        if e.errors:
            out += ['Errors: ' + linked(e.errors), '']
    same = []
    if key in s.command_of:
        same.append('Command: %s.' % lay.link(s.command_of[key], page))
    if key in s.members_of:
        ms = s.members_of[key]
        same.append('%s: %s.' % ('Method' if len(ms) == 1 else 'Methods',
                                 ', '.join(lay.link(m, page, member_title(s, s.by_key[m])) for m in ms)))
    if same:
        out += [' '.join(same), '']
    if e:
        for ex in e.examples:
            out += ['Example:', '', '```lua', ex.code, '```', '', 'Prints:', '', '```output', ex.output, '```', '']
    return out


# ---- pages ---------------------------------------------------------------------------------

# The index's example of the binding's own messages, and what it prints: the e2e test of
# the pages' examples runs it, and the index quotes the messages from these lines, so that
# what the page says of them is what the engine raises.
BINDING_MESSAGES_EXAMPLE = '''local box = CreateCube(nil)
Print(select(2, pcall(PositionEntity, nil, Vec3(0, 1, 0), 1)))  -- nil where the entity goes
Print(select(2, pcall(PositionEntity, box, 0, 1, 0)))            -- numbers where a Vec3 goes
Print(select(2, pcall(box.Translate, box, nil)))                 -- box:Translate(nil)
Print(select(2, pcall(box.Translate, box, 1, 0, 0)))             -- box:Translate(1, 0, 0)
Print(select(2, pcall(box.Translate, Vec3(1, 0, 0))))            -- box.Translate(...): a dot for the colon
Print(tostring(pcall(Collisions, "a", 1, 1)))                    -- a string where a number goes'''
BINDING_MESSAGES_OUTPUT = ['kit.cpp:6@PositionEntity: Argument 1 is nil or not a TEntity.',
                           'kit.cpp:316@lua_toquorobject: Value at index (2) is not an object.',
                           'kit.cpp:6@TEntity:Translate: Argument 1 is nil or not a Vec3.',
                           'kit.cpp:316@lua_toquorobject: Value at index (2) is not an object.',
                           'kit.cpp:10@TEntity:Translate: No instance for call to TEntity:Translate',
                           'true']


def binding_messages():
    """The index's section on the binding's own messages, quoting the example's output."""
    wrong_class, not_object, _, _, no_instance, _ = BINDING_MESSAGES_OUTPUT
    return ['## Messages of the binding', '',
            'Most errors name the command and what went wrong ("SetPosition: the entity has been freed"). '
            'The binding, which reads a call\'s arguments before the command runs, has messages of its own. '
            'They start with the place in the binding that raised them, a file, a line and a function '
            '("%s"), then say what is wrong:' % wrong_class[:wrong_class.index(': ') + 2], '',
            '- "%s": an object argument that is nil or of another class. It names the command (for a method, '
            'the class and method) and the argument, counted from 1; a method does not count the object it '
            'is called on.' % wrong_class,
            '- "%s": a number, a boolean or a function where an object goes, most often numbers where a '
            'vector goes: `PositionEntity(box, 0, 1, 0)` where `PositionEntity(box, Vec3(0, 1, 0))` was meant. It names '
            'neither the command nor the argument. The index is the place of the value in the call, counted '
            'from 1, and here a method counts the object it is called on as 1, so `box:Translate(1, 0, 0)` '
            'reports index (2) as well. Where the error is not caught, the script\'s file and line stand in '
            'front of the message ("start.lua:12: "), which finds the call.' % not_object,
            '- "%s": a method called with a dot instead of a colon, or on nil or an object of another '
            'class.' % no_instance,
            '- A number argument given something that is no number raises nothing: a string that spells a '
            'number counts as that number ("2" as 2), anything else as 0. So `Collisions("a", 1, 1)` is '
            '`Collisions(0, 1, 1)`, which does nothing, as 0 is no collision type.', '',
            '```lua', BINDING_MESSAGES_EXAMPLE, '```', '', '```output'] + BINDING_MESSAGES_OUTPUT + ['```', '']


def index_page(s):
    globals_ = [r for r in s.rows if r['kind'] in GLOBAL_KINDS]
    out = [HEADER, '# Scripting reference', '',
           'Everything a script can call: the %d global commands and the %d classes whose objects scripts '
           'handle, with their methods and fields. The pages are made from the same table as the '
           'engine\'s script binding, so they list exactly what the binding registers.'
           % (len(globals_), len(s.classes)), '',
           '- [Global commands](commands.md), by subsystem',
           '- [Classes](classes.md): their methods, fields and constructors',
           '- [A to Z](a-z.md): every name, in alphabetical order',
           '- [Engine-internal members](internals.md): methods and fields the engine uses for itself, '
           'which scripts can reach but have no use for',
           '- [Conventions](../conventions.md): axes, angles, units, colours, the 2D origin, what 0, 1 '
           'and nil mean',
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
           '("Argument 1 is nil or not a TEntity."), unless the signature says "or nil"; a number where an '
           'object goes raises one that does not name it (see [below](#messages-of-the-binding)). A method '
           'called on nil or on an object of another class raises "No instance for call to ...".',
           '- A number argument given a string counts as the number the string spells, and as 0 when it '
           'spells none: no error is raised.',
           '- An index out of range and other input the engine cannot use raise a Lua error too; `pcall` '
           'catches all of these. An entity used after it was freed raises where the command moves it or '
           'changes its place in the world, and otherwise answers quietly; see '
           '[How errors read](../first-steps.md#how-errors-read).',
           '- Every command returns one value (the application functions may return none). A command whose '
           'work has no result returns 0; an object result that is missing arrives as nil.',
           '- Angles are in degrees unless a description says otherwise; distances in metres (world units); '
           'the [conventions](../conventions.md) give the axes and signs.',
           '- Each class has a constructor global, `New` followed by its name (`NewTEntity()`). It makes a '
           'bare object with the class\'s defaults, not set up as the commands that create such objects '
           'set it up (`CreatePivot`, `CreateBodyBox`, `LoadSound` ...): use those commands to make what '
           'a script works with.',
           '- Fields marked "read only" are kept by the engine; writing them raises a Lua error.', '']
    out += binding_messages()
    out += ['## Reading an entry', '',
           'After its signature and description an entry may give:', '',
           '- Parameters: the unit, the range and the default of each parameter that has them. '
           '"Default" is the value the engine has before a script sets it; an argument left out counts '
           'as 0, as above.',
           '- Errors: what goes wrong and how it shows: a Lua error with its message (which `pcall` '
           'catches), a nil or 0 result, or only a warning in the log. Every command and method says it; '
           '"none of its own" means nothing beyond the errors every command shares (a nil or wrong object '
           'argument, a number where an object goes), which are those above and are not repeated. A message in double '
           'quotes is the engine\'s text as it stands, with "..." for a part that varies (a number, a '
           'name) and "path" for the path given; a warning\'s line in the log starts with "Warning: ", '
           'and a message of the binding itself with the place that raised it, such as '
           '"%s" (see [above](#messages-of-the-binding)). The test suite raises every quoted message and '
           'fails when the engine\'s text differs.' % BINDING_MESSAGES_OUTPUT[0][:BINDING_MESSAGES_OUTPUT[0].index(': ') + 2],
           '- Command, Method: the global command and the class method that do the same work.',
           '- Examples: complete blocks to paste into a script, each followed by what it prints. The '
           'test suite runs every example of these pages and fails when one stops printing what the '
           'page shows. Besides what the block prints with `Print`, the output shows the warnings and '
           'errors the engine writes to the log meanwhile (lines starting "Warning: ", "Error: " or '
           '"Lua error: "), with the application folder\'s path shown as "...". Each example runs in a world '
           'of its own.', '']
    return '\n'.join(out)


def commands_page(s, lay):
    page = 'commands.md'
    out = [HEADER, '# Global commands', '',
           'Every global function the engine and the application define, grouped by the subsystem '
           'that carries them out. The [index](README.md) explains the signatures; the [A to Z](a-z.md) '
           'lists every name.', '']
    groups = command_groups(s)
    for family, rows in groups:
        out.append('- [%s](#%s) (%d)' % (family['family'], anchor(family['family']), len(rows)))
    out.append('')
    for family, rows in groups:
        out += ['## ' + family['family'], '',
                lay.linker.link_text('%s. %s' % (family['subsystem'], family['intro']), page), '']
        for r in rows:
            out += ['### ' + r['lua_name'], '', '`%s`%s' % (r['lua_name'], s.signature(r)), '']
            out += entry_body(s, lay, r, page)
    return '\n'.join(out)


def member_section(s, lay, r, page):
    out = ['#### ' + member_title(s, r), '']
    if r['kind'] == 'method':
        out += ['`%s`%s' % (r['lua_name'], s.signature(r)), '']
    else:
        out += ['%s, %s.' % (s.type_text(r['field_type']), s.field_access(r)), '']
    return out + entry_body(s, lay, r, page)


def fields_table(s, lay, rows, page):
    out = ['| field | type | access | description |', '|---|---|---|---|']
    for r in rows:
        key = s.key(r)
        text = lay.linker.link_text(s.description(r), page, own=key, context=s.ancestors(r['class']))
        if key in s.command_of:
            text += ' Command: %s.' % lay.link(s.command_of[key], page)
        if field_has_details(s, r):
            text += ' [More](%s).' % lay.href(key, page)
        out.append('| %s | %s | %s | %s |' % (r['lua_name'], cell(s.type_text(r['field_type'])),
                                              s.field_access(r), cell(text)))
    return out + ['']


def classes_page(s, lay):
    page = 'classes.md'
    out = [HEADER, '# Classes', '',
           'The classes whose objects scripts handle, in the order the binding registers them. An object '
           'answers the methods and fields of its class and of every class above it; where a class lists '
           'a method of a class above it again, its objects do that method their own way. Every object '
           'also answers ToString, Compare and SendMessage. The [index](README.md) explains the signatures; '
           'the members the engine uses for itself are on [a page of their own](internals.md).', '']
    bases = {c: s.ctors[c]['base'] for c in s.classes}
    children = {c: [d for d in s.classes if bases[d] == c] for c in s.classes}
    for c in s.classes:
        out.append('- [%s](#%s)' % (generate.script_name(c), anchor(generate.script_name(c))))
    out.append('')
    for c in s.classes:
        ctor = s.ctors[c]
        name = generate.script_name(c)
        out += ['## ' + name, '']
        out += entry_body(s, lay, ctor, page)
        facts = []
        base = bases[c]
        facts.append('Base: %s.' % (s.class_ref(base) if base in s.ctors else base))
        if children[c]:
            facts.append('Derived: %s.' % ', '.join(s.class_ref(d) for d in children[c]))
        facts.append('Constructor: `%s()` → %s.' % (ctor['lua_name'], name))
        if name != c:
            facts.append('The engine calls this class %s.' % c)
        inside = class_members(s, c, internal=True)
        if any(inside):
            facts.append('Engine-internal members: %s.' % ', '.join(
                lay.link(s.key(r), page, r['lua_name']) for r in inside[0] + inside[2]))
        out += [' '.join(facts), '']
        own, overrides, fields = class_members(s, c, internal=False)
        if own:
            out += ['### %s methods' % name, '']
            for r in own:
                out += member_section(s, lay, r, page)
        if overrides:
            out += ['### Methods %s does its own way' % name, '']
            for r in overrides:
                declarer = s.own_row(r)
                out.append('- `%s`%s, from %s  ' % (r['lua_name'], s.signature(r),
                                                     lay.link(s.key(declarer), page, member_title(s, declarer))))
                out.append('  ' + lay.linker.link_text(s.description(r), page, own=s.key(r),
                                                       context=s.ancestors(c)))
            out.append('')
        if fields:
            out += ['### %s fields' % name, '']
            out += fields_table(s, lay, fields, page)
            for r in fields:
                if field_has_details(s, r):
                    out += member_section(s, lay, r, page)
    return '\n'.join(out)


def internals_page(s, lay):
    page = 'internals.md'
    out = [HEADER, '# Engine-internal members', '',
           'Methods and fields that the binding registers but that only the engine sensibly uses: the '
           'phases of a camera\'s render pass, the upkeep of bounding boxes and the octree, the state of '
           'network play. Scripts can reach them, but calling them does nothing a script needs, or does '
           'what the engine does anyway at its own time. The [classes](classes.md) page lists what '
           'scripts call.', '']
    for c in s.classes:
        own, overrides, fields = class_members(s, c, internal=True)
        if not (own or fields):
            continue
        name = generate.script_name(c)
        out += ['## ' + name, '', 'Members of %s.' % s.class_ref(c), '']
        for r in own:
            out += member_section(s, lay, r, page)
        for r in fields:
            out += member_section(s, lay, r, page)
    return '\n'.join(out)


def first_sentence(text):
    end = text.find('. ')
    return text if end < 0 else text[:end + 1]


def a_z_page(s, lay):
    page = 'a-z.md'
    items = []  # (sort name, line)
    for r in s.rows:
        if s.unreachable(r) or (r['kind'] == 'method' and r['virtual'] == '1'):
            continue
        key = s.key(r)
        if key not in lay.anchors:
            continue
        if r['kind'] in GLOBAL_KINDS:
            name, what = r['lua_name'], 'command'
        elif r['kind'] == 'constructor':
            name, what = generate.script_name(r['class']), 'class'
        else:
            name = r['lua_name']
            what = '%s %s' % (generate.script_name(r['class']), r['kind'])
            if s.internal(r):
                what += ', engine-internal'
        text = first_sentence(s.description(r))
        items.append((name.lower(), name, what,
                      '- [%s](%s) (%s): %s' % (name, lay.href(key, page), what, text)))
    items.sort(key=lambda t: (t[0], t[1], t[2]))
    letters = sorted({t[0][0].upper() for t in items if t[0][0].isalpha()})
    out = [HEADER, '# A to Z', '',
           'Every command, class, method and field in alphabetical order, with the first sentence of its '
           'description. Methods and fields give their class.', '',
           ' · '.join('[%s](#%s)' % (l, l.lower()) for l in letters), '']
    current = None
    for sort_name, name, what, line in items:
        letter = sort_name[0].upper() if sort_name[0].isalpha() else '_'
        if letter != current:
            current = letter
            out += ['', '## ' + letter, '']
        out.append(line)
    out.append('')
    return '\n'.join(out)


def pages(s):
    lay = Layout(s)
    return {'README.md': index_page(s), 'commands.md': commands_page(s, lay), 'classes.md': classes_page(s, lay),
            'internals.md': internals_page(s, lay), 'a-z.md': a_z_page(s, lay)}


def docs_pages(written):
    """The pages written (as they will stand in docs/reference/) and the hand-written pages
    of docs/, by their path from docs/reference/."""
    docs = os.path.join(ROOT, 'docs')
    folder = os.path.join(docs, 'reference')
    pages = dict(written)
    for base, dirs, files in os.walk(docs):
        if os.path.abspath(base) == os.path.abspath(folder):
            continue
        for name in files:
            if name.endswith('.md'):
                path = os.path.join(base, name)
                with open(path) as f:
                    pages[os.path.relpath(path, folder)] = f.read()
    return pages


def link_problems(written):
    """Links that lead nowhere, of the pages of docs_pages."""
    docs = os.path.join(ROOT, 'docs')
    return broken_links(docs_pages(written), os.path.join(docs, 'reference'), docs)


# The place in the binding that a message of the binding starts with.
BINDING_PLACE = re.compile(r'kit\.cpp:\d+@[A-Za-z_:]+')


def binding_place_problems(pages):
    """A page that quotes a place in the binding ("kit.cpp:316@lua_toquorobject") outside
    what its examples print must have an example that prints it: the examples run, and
    the place changes with the binding's source, so the prose cannot drift from it."""
    out = []
    for name, text in sorted(pages.items()):
        printed, prose, block = [], [], None
        for line in text.split('\n'):
            if line.startswith('```'):
                block = None if block is not None else line[3:].strip()
            elif block == 'output':
                printed.append(line)
            elif block is None:
                prose.append(line)
        shown = set(BINDING_PLACE.findall('\n'.join(printed)))
        for place in sorted(set(BINDING_PLACE.findall('\n'.join(prose))) - shown):
            out.append('%s quotes the binding\'s place "%s", which no example of the page prints' % (name, place))
    return out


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
    beside = os.path.dirname(os.path.abspath(args.descriptions))
    surface = Surface(rows, model, read_tsv(args.descriptions, ['name', 'params', 'description']),
                      read_tsv(args.families, ['family', 'subsystem', 'first', 'intro']),
                      docs_entries.read_folder(os.path.join(beside, 'entries')),
                      read_tsv(os.path.join(beside, 'member_commands.tsv'), ['member', 'command'], optional=True),
                      read_patterns(os.path.join(beside, 'internal_members.txt')))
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
        problems += link_problems(written)
        problems += binding_place_problems(docs_pages(written))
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
