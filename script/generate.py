#!/usr/bin/env python3
"""Turns the declaration table (bindings.tsv) and the lists of what is built
(bound/*.list) into the binding's C++: one wrapper per command and method, field
accessors, class records, and the registration lists handed to the kit.

Rows that no list marks as built still exist in Lua: their wrappers raise
"not implemented: <name>". See README.md for the table's columns and the list format.

Everything the generator knows of the script surface comes from the table: which list
a row belongs to (engine or application), the class a method's wrapper comes from, each
class's base and script name (its constructor row) and which fields scripts can reach.
"""
import argparse
import csv
import glob
import os
import sys

CHUNKS = 8
COLUMNS = ['order', 'kind', 'class', 'lua_name', 'cpp_name', 'params', 'result', 'field_type',
           'virtual', 'first_wins', 'note', 'list', 'declared_by', 'base', 'access']
REGISTERED = ('method', 'field', 'command', 'framework', 'listenum')


def fail(msg):
    sys.stderr.write('generate.py: ' + msg + '\n')
    sys.exit(1)


def read_rows(path):
    with open(path, newline='') as f:
        reader = csv.DictReader(f, delimiter='\t')
        missing = [c for c in COLUMNS if c not in (reader.fieldnames or [])]
        if missing:
            fail('%s: missing columns %s' % (path, ', '.join(missing)))
        rows = list(reader)
    for n, r in enumerate(rows, 1):
        if not r['order'].isdigit() or int(r['order']) != n:
            fail('%s: row %d has order %r; orders run 1, 2, 3, ... in file order' % (path, n, r['order']))
        r['order'] = n
        r['params'] = [p for p in r['params'].split(',') if p] if r['params'] else []
    check_table(rows)
    return rows


def check_table(rows):
    """The table's own columns must agree with each other; the generator trusts them."""
    def bad(r, why):
        fail('bindings.tsv row %d (%s %s.%s): %s' % (r['order'], r['kind'], r['class'], r['lua_name'], why))
    ctors = {r['class']: r for r in rows if r['kind'] == 'constructor'}
    own = {(r['class'], r['lua_name']) for r in rows if r['kind'] == 'method' and r['virtual'] == '0'}
    for r in rows:
        if r['list'] not in ('engine', 'application'):
            bad(r, 'list is %r, not engine or application' % r['list'])
        kind = r['kind']
        if kind == 'constructor':
            if not r['lua_name'].startswith('New') or not r['base']:
                bad(r, 'a constructor row is named New<script name> and gives the base class')
        elif r['base']:
            bad(r, 'only constructor rows give a base class')
        if kind in ('method', 'field') and r['class'] not in ctors:
            bad(r, 'the class has no constructor row (its script name and base)')
        if kind == 'method':
            declarer = r['declared_by']
            if r['virtual'] == '1' and (declarer, r['lua_name']) not in own:
                bad(r, 'an override names a class with an own row of the same name in declared_by')
            if r['virtual'] == '0' and declarer != r['class'] and not is_ancestor(ctors, declarer, r['class']):
                bad(r, 'declared_by %r is not the class or one of its bases' % declarer)
        elif r['declared_by']:
            bad(r, 'only method rows give declared_by')
        if kind == 'field' and r['access'] not in ('readwrite', 'none'):
            bad(r, 'the access of a field is readwrite or none')
        if kind != 'field' and r['access']:
            bad(r, 'only field rows give access')
    # The engine's rows come first: the application's lists repeat them and add theirs.
    for group in (REGISTERED, ('constructor',)):
        lists = [r['list'] for r in rows if r['kind'] in group]
        if lists != sorted(lists, key=lambda v: v != 'engine'):
            fail('bindings.tsv: the %s rows of the engine list must precede the application\'s' % '/'.join(group))


def is_ancestor(ctors, cls, of):
    """Whether cls is a base of `of` along the constructor rows' bases (or beyond them)."""
    b = ctors[of]['base'] if of in ctors else None
    while b:
        if b == cls:
            return True
        b = ctors[b]['base'] if b in ctors else None
    return False


def read_lists(folder):
    """[(file, line number, header, name, options)]"""
    marks = []
    for path in sorted(glob.glob(os.path.join(folder, '*.list'))):
        with open(path) as f:
            for n, line in enumerate(f, 1):
                line = line.split('#', 1)[0].strip()
                if not line:
                    continue
                parts = line.split()
                if len(parts) < 2:
                    fail('%s:%d: expected "<header> <name> [options]"' % (path, n))
                opts = {}
                for o in parts[2:]:
                    if '=' not in o:
                        fail('%s:%d: option %r is not key=value' % (path, n, o))
                    k, v = o.split('=', 1)
                    opts[k] = v
                marks.append((path, n, parts[0], parts[1], opts))
    return marks


SCRIPT_NAMES = {}  # class -> script name, from the constructor rows (New<script name>)


def script_name(cls):
    return SCRIPT_NAMES.get(cls, cls)


def cpp_class(cls):
    return 'gh::' + cls


class Model:
    def __init__(self, rows, marks):
        self.rows = rows
        self.classes = []  # exposed classes in table order
        for r in rows:
            if r['kind'] in ('method', 'field', 'constructor') and r['class'] not in self.classes:
                self.classes.append(r['class'])
        commands = {r['lua_name']: r for r in rows if r['kind'] in ('command', 'framework', 'listenum')}
        self.headers = []
        self.known_classes = set()   # classes with a C++ type
        self.whole = set()           # exposed classes marked as a whole
        self.members = {}            # (class, name) -> options
        self.commands = {}           # lua name -> options
        self.class_opts = {}         # options given on a whole-class line
        for path, n, header, name, opts in marks:
            if header not in self.headers:
                self.headers.append(header)
            where = '%s:%d' % (path, n)
            if '.' in name:
                cls, member = name.split('.', 1)
                if cls not in self.classes:
                    fail('%s: %s is not an exposed class' % (where, cls))
                hits = [r for r in rows if r['class'] == cls and r['kind'] in ('method', 'field')
                        and member in (r['lua_name'], r['cpp_name']) and r['virtual'] == '0']
                if not hits:
                    fail('%s: %s has no member %s' % (where, cls, member))
                self.known_classes.add(cls)
                for r in hits:
                    self.members[(cls, r['order'])] = opts
            elif name in commands:
                self.commands[name] = opts
            else:
                # A class: exposed ones are bound whole; others only say where they live.
                self.known_classes.add(name)
                if name in self.classes and opts.get('members') != 'none':
                    self.whole.add(name)
                    self.class_opts[name] = opts
        self.by_order = {r['order']: r for r in rows}

    def declaring_row(self, r):
        """The row whose wrapper an override row shares."""
        cls = r['declared_by']
        for c in self.rows:
            if c['class'] == cls and c['kind'] == 'method' and c['lua_name'] == r['lua_name'] and c['virtual'] == '0':
                return c
        fail('override %s.%s: no row in %s' % (r['class'], r['lua_name'], cls))

    def options(self, r):
        if r['kind'] in ('command', 'framework', 'listenum'):
            return self.commands.get(r['lua_name'])
        if r['class'] in self.whole:
            return self.members.get((r['class'], r['order']), self.class_opts.get(r['class'], {}))
        return self.members.get((r['class'], r['order']))

    def built(self, r):
        kind = r['kind']
        if kind == 'method' and r['virtual'] == '1':
            return self.built(self.declaring_row(r))
        if kind == 'constructor':
            return r['class'] in self.known_classes
        if kind == 'field' and r['access'] == 'none':
            return True  # refused either way; needs nothing from C++
        return self.options(r) is not None

    def check_types(self, r):
        """A built wrapper names its classes in C++: their headers must be listed."""
        kinds = list(r['params']) + [r['result']]
        if r['kind'] == 'method':
            kinds.append('object:' + self.receiver(r))
        for kind in kinds:
            for prefix in ('array:object:', 'object:'):
                if kind.startswith(prefix):
                    cls = kind[len(prefix):]
                    if cls not in self.known_classes:
                        fail('%s is marked built but uses %s: add a line "<header> %s" to a list in bound/'
                             % (display(r), cls, cls))
                    break

    def receiver(self, r):
        """The class a method's receiver is downcast to: the first declarer."""
        return r['declared_by']


def display(r):
    if r['kind'] in ('method',):
        return '%s:%s' % (script_name(r['class']), r['lua_name'])
    if r['kind'] == 'field':
        return '%s.%s' % (script_name(r['class']), r['lua_name'])
    if r['kind'] == 'constructor':
        return 'New' + script_name(r['class'])
    return r['lua_name']


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def param_code(model, r, k, kind, pos, opts, fn):
    """Lines that read parameter k (1-based) into p<k>, and the expression to pass."""
    var = 'p%d' % k
    nil_ok = opts.get('nil', '')
    nullable = nil_ok == '*' or str(k) in nil_ok.split(',')
    if kind == 'int':
        return ['const int %s = ArgInt(L, %d);' % (var, pos)], var
    if kind == 'float':
        return ['const float %s = ArgFloat(L, %d);' % (var, pos)], var
    if kind == 'double':
        return ['const double %s = ArgDouble(L, %d);' % (var, pos)], var
    if kind == 'string':
        return ['const std::string %s = ArgString(L, %d);' % (var, pos)], var
    if kind == 'Object':
        return ['Ref<Object> b%d;' % k,
                'Object* const %s = ArgAny(L, %d, &b%d, %s, %d);' % (var, pos, k, c_string(fn), k)], var
    if kind.startswith('object:'):
        cls = kind[len('object:'):]
        return ['%s* const %s = ArgObject<%s>(L, %d, %s, %s, %d, %s);' % (
            cpp_class(cls), var, cpp_class(cls), pos, 'false' if nullable else 'true',
            c_string(fn), k, c_string(script_name(cls)))], var
    if kind.startswith('array:'):
        elem = kind[len('array:'):]
        kinds = {'int': ("'i'", 'ToIntVector(a%d.get())'), 'float': ("'d'", 'ToFloatVector(a%d.get())'),
                 'string': ("'$'", 'ToStringVector(a%d.get())')}
        if elem.startswith('object:'):
            kinds[elem] = ("':'", 'ToObjectVector<%s>(a%%d.get())' % cpp_class(elem[len('object:'):]))
        if elem in kinds:
            tag, expr = kinds[elem]
            return ["const Ref<ArrayObject> a%d = ArgArray(L, %d, %s, %s, %d);" % (k, pos, tag, c_string(fn), k)], \
                expr % k
    fail('row %d: unknown parameter kind %r' % (r['order'], kind))


RESULTS = {'int': 'Result::Int', 'float': 'Result::Float', 'string': 'Result::String'}


def result_kind(r):
    res = r['result']
    if res in RESULTS:
        return RESULTS[res]
    if res == 'Object' or res.startswith('object:'):
        return 'Result::Object'
    fail('row %d: unknown result %r' % (r['order'], res))


def wrapper_body(model, r):
    opts = model.options(r) or {}
    method = r['kind'] == 'method'
    fn = display(r)
    out = ['// %s' % fn, 'static int gb_%d(lua_State* L) {' % r['order']]
    if method:
        recv = model.receiver(r)
        out.append('  %s* const self = ArgSelf<%s>(L, %s);' % (cpp_class(recv), cpp_class(recv), c_string(fn)))
    args = []
    for k, kind in enumerate(r['params'], 1):
        pos = k + 1 if method else k
        lines, expr = param_code(model, r, k, kind, pos, opts, fn)
        out += ['  ' + l for l in lines]
        args.append(expr)
    target = opts.get('call', r['cpp_name'])
    if method:
        call = 'self->%s(%s)' % (target, ', '.join(args))
    else:
        call = 'gh::%s(%s)' % (target, ', '.join(args))
    kind = result_kind(r)
    if r['result'].startswith('object:'):
        kind += ', ' + cpp_class(r['result'][len('object:'):])
    out.append('  return CallAndPush<%s>(L, [&] { return %s; });' % (kind, call))
    out.append('}')
    out.append('int gw_%d(lua_State* L) { return Guarded<gb_%d>(L); }' % (r['order'], r['order']))
    return out


def field_code(model, r):
    o = r['order']
    ft = r['field_type']
    if r['access'] == 'none':
        return ['// %s' % display(r),
                'extern const FieldAccess gf_%d = {&MultidimensionalGet, &MultidimensionalSet};' % o]
    member = '&%s::%s' % (cpp_class(r['class']), r['cpp_name'])
    # Writes check the declared class where its C++ type is known (a field may hold it
    # as a plain object); otherwise the field's own type decides. The bound list may
    # send the write through an operation, refuse nil or refuse the write.
    cls = ft[len('object:'):] if ft.startswith('object:') else None
    declared = ', ' + cpp_class(cls) if cls in model.known_classes else ''
    opts = model.options(r) or {}
    if opts.get('readonly') == '1':
        setter = '&ReadOnlySet<gn_%d>' % o
    elif 'setter' in opts:
        setter = '&FieldOf<%s>::template SetVia<gn_%d, &gh::%s%s>' % (member, o, opts['setter'], declared)
    elif opts.get('nonnull') == '1':
        setter = '&FieldOf<%s>::template SetNonNull<gn_%d%s>' % (member, o, declared)
    else:
        setter = '&FieldOf<%s>::template Set<gn_%d%s>' % (member, o, declared)
    lines = ['// %s' % display(r), 'static constexpr char gn_%d[] = %s;' % (o, c_string(display(r)))]
    if 'getter' in opts:
        # A value the engine works out when asked rather than keeps in the field.
        lines.append('static void gg_%d(lua_State* L, Object* o) { lua_pushinteger(L, static_cast<%s*>(o)->%s()); }' %
                     (o, cpp_class(r['class']), opts['getter']))
        getter = '&gg_%d' % o
    else:
        getter = '&FieldOf<%s>::Get' % member
    lines.append('extern const FieldAccess gf_%d = {%s, %s};' % (o, getter, setter))
    return lines


def stub_code(r):
    o = r['order']
    what = c_string(display(r))
    if r['kind'] == 'field':
        return ['// %s' % display(r),
                'static void gsg_%d(lua_State* L, Object*) { RaiseNotImplemented(L, %s); }' % (o, what),
                'static void gss_%d(lua_State* L, Object*, int) { RaiseNotImplemented(L, %s); }' % (o, what),
                'extern const FieldAccess gf_%d = {&gsg_%d, &gss_%d};' % (o, o, o)]
    return ['// %s' % display(r), 'int gw_%d(lua_State* L) { return RaiseNotImplemented(L, %s); }' % (o, what)]


def wrapper_name(model, r):
    if r['kind'] == 'method' and r['virtual'] == '1':
        return 'gw_%d' % model.declaring_row(r)['order']
    return 'gw_%d' % r['order']


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path, 'w') as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--table', required=True)
    ap.add_argument('--lists', required=True)
    ap.add_argument('--out', required=True)
    args = ap.parse_args()
    rows = read_rows(args.table)
    for r in rows:
        if r['kind'] == 'constructor':
            SCRIPT_NAMES[r['class']] = r['lua_name'][len('New'):]
    bases = {r['class']: r['base'] for r in rows if r['kind'] == 'constructor'}
    model = Model(rows, read_lists(args.lists))
    os.makedirs(args.out, exist_ok=True)

    prelude = ['// Generated by script/generate.py from script/bindings.tsv and script/bound/*.list.',
               '// Do not edit.',
               '#include "script/glue_support.h"']
    prelude += ['#include "%s"' % h for h in model.headers]
    prelude += ['', 'namespace gh::glue {', 'using namespace gh::script;', '']

    own = [r for r in rows if r['kind'] in REGISTERED
           and not (r['kind'] == 'method' and r['virtual'] == '1')]
    chunks = [[] for _ in range(CHUNKS)]
    for r in own:
        if model.built(r) and r['kind'] != 'field':
            model.check_types(r)
    for i, r in enumerate(own):
        body = (field_code(model, r) if r['kind'] == 'field' else wrapper_body(model, r)) \
            if model.built(r) else stub_code(r)
        chunks[i * CHUNKS // len(own)] += body
    for i, body in enumerate(chunks):
        write_if_changed(os.path.join(args.out, 'glue_%d.cpp' % i),
                         '\n'.join(prelude + body + ['', '}  // namespace gh::glue', '']))

    # Class records, registration lists and constructor globals.
    t = ['// Generated by script/generate.py. Do not edit.', '#include "script/glue_support.h"']
    t += ['#include "%s"' % h for h in model.headers]
    t += ['', 'namespace gh::glue {', 'using namespace gh::script;', '']
    for r in own:
        if r['kind'] == 'field':
            t.append('extern const FieldAccess gf_%d;' % r['order'])
        else:
            t.append('int gw_%d(lua_State* L);' % r['order'])
    t.append('')
    ordered = []  # classes with their bases first
    def add(c):
        if c in ordered:
            return
        b = bases.get(c)
        if b and b in model.classes:
            add(b)
        ordered.append(c)
    for c in model.classes:
        add(c)
    for c in ordered:
        if c in model.known_classes:
            t.append('static const ClassInfo* gc_%s() { return %s::StaticClass(); }' % (c, cpp_class(c)))
        else:
            b = bases.get(c, 'Object')
            base = ('gc_%s()' % b) if b in model.classes else (
                '%s::StaticClass()' % cpp_class(b) if b in model.known_classes or b == 'Object' else 'Object::StaticClass()')
            t.append('static const ClassInfo* gc_%s() { static ClassInfo info = StubClass("%s", %s); return &info; }'
                     % (c, c, base))
    t.append('')
    t.append('static void NameClasses() {')
    for c in ordered:
        t.append('  NameClass(gc_%s(), "%s", %s);' % (c, script_name(c), 'true' if c in model.known_classes else 'false'))
    t.append('}')
    t.append('')

    def entry(r):
        if r['kind'] == 'field':
            code = {'int': 4, 'float': 8, 'string': 64}.get(r['field_type'])
            if code is None:
                code = 128 if (r['field_type'] == 'Object' or r['field_type'].startswith('object:')) else 256
            return '  {GlueRow::kField, %s, &gc_%s, nullptr, &gf_%d, %d},' % (
                c_string(r['lua_name']), r['class'], r['order'], code)
        if r['kind'] == 'method':
            return '  {GlueRow::kMethod, %s, &gc_%s, &%s, nullptr, 0},' % (
                c_string(r['lua_name']), r['class'], wrapper_name(model, r))
        return '  {GlueRow::kGlobal, %s, nullptr, &%s, nullptr, 0},' % (c_string(r['lua_name']), wrapper_name(model, r))

    reg = [r for r in rows if r['kind'] in REGISTERED]
    t.append('static const GlueRow kRows[] = {')
    t += [entry(r) for r in reg]
    t.append('};')
    t.append('static constexpr size_t kEngineRows = %d;' % sum(1 for r in reg if r['list'] == 'engine'))
    t.append('')
    ctors = [r for r in rows if r['kind'] == 'constructor']
    for r in ctors:
        if not model.built(r):
            t.append('// %s' % display(r))
            t.append('static int gs_ctor_%d(lua_State* L) { return RaiseNotImplemented(L, %s); }' % (
                r['order'], c_string(display(r))))
    t.append('static const CtorRow kCtors[] = {')
    for r in ctors:
        stub = 'nullptr' if model.built(r) else '&gs_ctor_%d' % r['order']
        t.append('  {&gc_%s, %s, %s},' % (r['class'], c_string(display(r)), stub))
    t.append('};')
    t.append('static constexpr size_t kEngineCtors = %d;' % sum(1 for r in ctors if r['list'] == 'engine'))
    t.append('')
    t.append('}  // namespace gh::glue')
    t.append('')
    t.append('namespace gh {')
    t.append('int GluePreInit(lua_State* L, RegisterFieldFn f, RegisterMethodFn m) {')
    t.append('  glue::NameClasses();')
    t.append('  return glue::RegisterRows(L, f, m, glue::kRows, glue::kEngineRows);')
    t.append('}')
    t.append('int GeneratedAppGluePreInit(lua_State* L, RegisterFieldFn f, RegisterMethodFn m) {')
    t.append('  glue::NameClasses();')
    t.append('  return glue::RegisterRows(L, f, m, glue::kRows, std::size(glue::kRows));')
    t.append('}')
    t.append('int GluePostInit(lua_State* L, lua_CFunction ctor) {')
    t.append('  return glue::DefineConstructors(L, ctor, glue::kCtors, glue::kEngineCtors);')
    t.append('}')
    t.append('const ClassInfo* GlueClassForName(const std::string& name) {')
    for c in ordered:
        t.append('  if (name == "%s") return glue::gc_%s();' % (c, c))
    t.append('  return nullptr;')
    t.append('}')
    t.append('int GeneratedAppGluePostInit(lua_State* L, lua_CFunction ctor) {')
    t.append('  return glue::DefineConstructors(L, ctor, glue::kCtors, std::size(glue::kCtors));')
    t.append('}')
    t.append('}  // namespace gh')
    t.append('')
    write_if_changed(os.path.join(args.out, 'glue_tables.cpp'), '\n'.join(t))

    built = sum(1 for r in rows if r['kind'] != 'app' and model.built(r))
    write_if_changed(os.path.join(args.out, 'glue_status.txt'),
                     'built %d of %d rows (application functions are hand-written)\n' % (built, sum(1 for r in rows if r['kind'] != 'app')))


if __name__ == '__main__':
    main()
