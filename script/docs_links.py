"""Anchors and links of the scripting reference's pages.

Anchors are made as a Markdown renderer makes them from headings (lower case, spaces to
"-", other punctuation dropped, a repeated anchor numbered "-1", "-2" ...), so that a
link written here lands where a reader's renderer puts the heading.

The linker turns the names in our prose into links: commands, classes, and members
written Class:Method or Class.field. A name in backticks always links; in plain text a
name links unless it reads as an ordinary word (one capital, or none: Print, Flip,
require), which links only after "see", "as" or "like", or with "(" after it. Nothing
inside double quotes (messages, file names, keys) or inside a link is touched. Each
name links once per entry.
"""
import os
import re

NAME = re.compile(r'[A-Za-z_][A-Za-z0-9_]*(?:[:.][A-Za-z_][A-Za-z0-9_]*)?')
WORDLIKE = re.compile(r'^([A-Z][a-z]+|[a-z_]+)$')
# Plain text, or what the linker leaves alone: `code`, "quotes", [links](...).
SEGMENTS = re.compile(r'(`[^`]*`|"[^"]*"|\[[^\]]*\]\([^)]*\))')


def anchor_text(title):
    out = ''
    for ch in title.lower():
        if ch.isalnum() or ch in '-_':
            out += ch
        elif ch == ' ':
            out += '-'
    return out


class Page:
    """The anchors of one page, numbered as a renderer numbers repeated headings."""

    def __init__(self, name):
        self.name = name
        self.used = {}

    def heading(self, title):
        base = anchor_text(title)
        n = self.used.get(base, 0)
        self.used[base] = n + 1
        return base if n == 0 else '%s-%d' % (base, n)


class Linker:
    def __init__(self):
        self.targets = {}   # name -> (page, anchor)
        self.methods = {}   # class -> {method name: key}, for bare names inside a class

    def add(self, name, page, anchor, replace=False):
        if replace or name not in self.targets:
            self.targets[name] = (page, anchor)

    def href(self, name, from_page):
        page, anchor = self.targets[name]
        return '#' + anchor if page == from_page else '%s#%s' % (page, anchor)

    def resolve(self, name, context):
        """The target key of a name in an entry of the class context (None: a command
        page), or None."""
        if name in self.targets:
            return name
        for cls in context or []:
            key = self.methods.get(cls, {}).get(name)
            if key:
                return key
        return None

    def link_text(self, text, page, own=None, context=None, seen=None):
        """The text with its names linked. own: the entry's own key (never linked);
        context: the classes whose methods a bare name may mean, nearest first; seen: the
        keys already linked in this entry (updated)."""
        if seen is None:
            seen = set()
        out = []
        for part in SEGMENTS.split(text):
            if not part:
                continue
            if part.startswith('`') and part.endswith('`') and len(part) > 1:
                inner = part[1:-1]
                key = self.resolve(inner, context) if NAME.fullmatch(inner) else None
                if key and key != own and key not in seen:
                    seen.add(key)
                    out.append('[%s](%s)' % (part, self.href(key, page)))
                else:
                    out.append(part)
                continue
            if part.startswith('"') or part.startswith('['):
                out.append(part)
                continue
            out.append(self._plain(part, page, own, context, seen))
        return ''.join(out)

    def _plain(self, text, page, own, context, seen):
        out, at = [], 0
        for m in NAME.finditer(text):
            name = m.group(0)
            # "Vec3." at the end of a sentence is Vec3 and a full stop.
            if '.' in name and name not in self.targets and self.resolve(name, context) is None:
                name = name.split('.')[0]
            end = m.start() + len(name)
            key = self.resolve(name, context)
            if key is None or key == own or key in seen:
                continue
            if text[m.start() - 1:m.start()] in ('_', '-') or text[end:end + 1] in ('_',):
                continue
            before = text[:m.start()].rstrip().split(' ')[-1] if text[:m.start()].strip() else ''
            called = text[end:end + 1] == '('
            if WORDLIKE.match(name) and not called and before.lower().strip('(') not in ('see', 'as', 'like'):
                continue
            seen.add(key)
            out.append(text[at:m.start()])
            out.append('[%s](%s)' % (name, self.href(key, page)))
            at = end
        out.append(text[at:])
        return ''.join(out)


LINK = re.compile(r'\[[^\]]*\]\(([^)\s]+)\)')


def _outside_code(text):
    """The lines of a Markdown text outside fenced code blocks."""
    inside = False
    for line in text.split('\n'):
        if line.startswith('```'):
            inside = not inside
            continue
        if not inside:
            yield line


def anchors_of(text):
    """The anchors of a Markdown text's headings."""
    page = Page('')
    return {page.heading(line.lstrip('#').strip()) for line in _outside_code(text)
            if re.match(r'^#{1,6} ', line)}


def broken_links(pages, folder, docs_root):
    """The links of the pages (name -> text, in folder) that lead nowhere: a page that is
    neither among them nor a file, or an anchor its page lacks. Links out of the
    documentation (http ...) are not followed."""
    texts = {}
    anchors = {}

    def anchors_at(path):
        if path not in anchors:
            anchors[path] = anchors_of(texts[path])
        return anchors[path]

    def text_of(path):
        if path not in texts:
            name = os.path.relpath(path, folder)
            if name in pages:
                texts[path] = pages[name]
            elif os.path.isfile(path):
                with open(path) as f:
                    texts[path] = f.read()
            else:
                texts[path] = None
        return texts[path]

    problems = []
    for name, text in sorted(pages.items()):
        here = os.path.join(folder, name)
        for line in _outside_code(text):
            for m in LINK.finditer(SEGMENTS_CODE.sub('', line)):
                target = m.group(1)
                if re.match(r'^[a-z]+:', target):
                    continue
                path, _, fragment = target.partition('#')
                path = os.path.normpath(os.path.join(os.path.dirname(here), path)) if path else here
                if not os.path.normpath(path).startswith(os.path.normpath(docs_root)):
                    problems.append('%s: the link %s leaves the documentation' % (name, target))
                    continue
                if os.path.isdir(path):
                    continue
                body = text_of(path)
                if body is None:
                    problems.append('%s: the link %s leads to no page' % (name, target))
                elif fragment and path.endswith('.md') and fragment not in anchors_at(path):
                    problems.append('%s: the link %s leads to no heading' % (name, target))
    return problems


SEGMENTS_CODE = re.compile(r'`[^`]*`')
