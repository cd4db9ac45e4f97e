"""Input damage: one value of a user's file replaced by a form from the
list (`nan`, `Infinity`, `NA`, `#N/A`, `-`, `1,5`, an empty value, a cut
line), as a spreadsheet or a hand edit leaves it."""

import re

# The values of a line that are numbers the reader reads, by file: the
# index of the first and one past the last word.
VALUE_WORDS = {
    'koosurf': (0, 6),
    'bedrough': (1, 4),
    'inflow': (1, 8),
    'cyclic': (0, 4),
    'timei': (1, 6),
}


def _candidates(name, lines):
    found = []
    for n, line in enumerate(lines):
        words = list(re.finditer(r'\S+', line))
        if not words:
            continue
        if name == 'control':
            head = words[0].group()
            if head in ('T',) or len(words) < 3 or (head == 'F' and words[1].group() == '2'):
                continue
            span = words[2:]
        elif name == 'timei':
            if words[0].group() != 'I':
                continue
            a, b = VALUE_WORDS[name]
            span = words[a:b]
        else:
            a, b = VALUE_WORDS[name]
            span = words[a:b]
        span = [w for w in span if re.match(r'^[-+]?[0-9.]+([eE][-+]?\d+)?$', w.group())]
        if span:
            found.append((n, span))
    return found


def apply(text, name, dmg):
    """The damaged text and what was done: {'line', 'text', 'what'}."""
    lines = text.splitlines()
    candidates = _candidates(name, lines)
    if not candidates:
        return None
    n, span = candidates[int(dmg['draw'] * len(candidates)) % len(candidates)]
    form = dmg['form']
    if form == 'cut' and len(span) > 1:
        span = span[1:]  # a line cut before its first value is an empty line, not a cut one
    word = span[int(dmg['value'] * len(span)) % len(span)]
    line = lines[n]
    if form == 'empty':
        new = (line[:word.start()] + line[word.end():]).rstrip()
        shown = ' '.join(new.split())
        what = 'value %d of line %d of "%s" left empty' % (span.index(word) + 1, n + 1, name)
    elif form == 'cut':
        new = line[:word.start()].rstrip()
        shown = ' '.join(new.split())
        what = 'line %d of "%s" cut before its value "%s"' % (n + 1, name, word.group())
    else:
        new = line[:word.start()] + form + line[word.end():]
        shown = form
        what = '"%s" in place of %s on line %d of "%s"' % (form, word.group(), n + 1, name)
    lines[n] = new
    return '\n'.join(lines) + '\n', {'line': n + 1, 'text': shown, 'what': what, 'file': name}
