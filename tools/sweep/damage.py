"""Input damage: one value of a user's file replaced by a form from the
list (`nan`, `Infinity`, `NA`, `#N/A`, `-`, `1,5`, an empty value, a cut
line), as a spreadsheet or a hand edit leaves it; a value out of any
physical range (`1e300`, `-1e300`, `1e30`); or the record letter of a line
typed in lower case or as another letter."""

import re

# The values of a line that are numbers the reader reads, by file: the
# index of the first and one past the last word.
VALUE_WORDS = {
    'koosurf': (0, 6),
    'koordina': (0, 6),
    'bedrough': (1, 4),
    'inflow': (1, 8),
    'cyclic': (0, 4),
    'timei': (1, 7),
    'geodata': (1, 4),
    'inspace': (1, 12),
    'bagger': (1, 6),
    'vegdata': (1, 12),
    'tracer': (1, 4),
}

# The record letters of each lettered file, and a capital that is none of
# them (what a slip of the finger types).
RECORD_LETTERS = {
    'control': ('FGHIKLMNPQSTW', 'E'),
    'geodata': ('E', 'R'),
    'timei': ('I', 'X'),
    'inflow': ('D', 'E'),
    'bedrough': ('B', 'R'),
    'inspace': ('AB', 'R'),
    'bagger': ('TNZF', 'X'),
    'vegdata': ('UV', 'X'),
    'tracer': ('P', 'Q'),
}

# The control lines whose values a physical range bounds (a discharge, a
# level, a roughness, a grain, a time step, a relaxation, a density): out
# of range there is a typing slip, where a limit of another data set may
# rightly be huge (F 301 1e20).
PHYSICAL_CONTROL = ('W', 'F 237', 'F 16', 'S', 'F 26', 'F 33', 'F 11', 'G 6', 'F 106', 'K 3')

RANGE_FORMS = ('1e300', '-1e300', '1e30')
LETTER_FORMS = ('lower', 'mistyped')

NUMBER = re.compile(r'^[-+]?[0-9.]+([eE][-+]?\d+)?$')


def _physical(words):
    head = words[0].group()
    pair = head + ' ' + words[1].group() if len(words) > 1 else head
    return head in PHYSICAL_CONTROL or pair in PHYSICAL_CONTROL


def _old_candidates(name, lines):
    """The values the forms of a spreadsheet's damage are drawn from (as
    they always were drawn)."""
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
            span = words[1:6]
        else:
            a, b = VALUE_WORDS[name]
            span = words[a:b]
        span = [w for w in span if NUMBER.match(w.group())]
        if span:
            found.append((n, span))
    return found


def _candidates(name, lines, form):
    if form not in RANGE_FORMS + LETTER_FORMS:
        return _old_candidates(name, lines)
    found = []
    for n, line in enumerate(lines):
        words = list(re.finditer(r'\S+', line))
        if not words:
            continue
        if form in LETTER_FORMS:
            record, _ = RECORD_LETTERS[name]
            if len(words[0].group()) == 1 and words[0].group() in record:
                found.append((n, [words[0]]))
            continue
        if name == 'control':
            head = words[0].group()
            if head == 'T' or len(words) < 3 or not _physical(words):
                continue
            span = words[2:]
        else:
            a, b = VALUE_WORDS[name]
            if name in RECORD_LETTERS:
                if words[0].group() not in RECORD_LETTERS[name][0] or words[0].group() == 'U':
                    continue  # the counts of vegdata's U record are F 201's
            span = words[a:b]
            # A value, not the grid column (i, j) a record or a point names.
            if name in ('koosurf', 'koordina') or (name in ('bagger', 'vegdata', 'inflow', 'bedrough')
                                                   and words[0].group() in 'NVDB'):
                span = span[2:]
        span = [w for w in span if NUMBER.match(w.group())]
        if span:
            found.append((n, span))
    return found


def apply(text, name, dmg):
    """The damaged text and what was done: {'line', 'text', 'what', 'file',
    'letter'}; None when the file has no line to damage."""
    lines = text.splitlines()
    form = dmg['form']
    candidates = _candidates(name, lines, form)
    if not candidates:
        return None
    n, span = candidates[int(dmg['draw'] * len(candidates)) % len(candidates)]
    if form == 'cut' and len(span) > 1:
        span = span[1:]  # a line cut before its first value is an empty line, not a cut one
    word = span[int(dmg['value'] * len(span)) % len(span)]
    line = lines[n]
    letter = False
    if form == 'empty':
        new = (line[:word.start()] + line[word.end():]).rstrip()
        shown = ' '.join(new.split())
        what = 'value %d of line %d of "%s" left empty' % (span.index(word) + 1, n + 1, name)
    elif form == 'cut':
        new = line[:word.start()].rstrip()
        shown = ' '.join(new.split())
        what = 'line %d of "%s" cut before its value "%s"' % (n + 1, name, word.group())
    elif form in ('lower', 'mistyped'):
        letter = True
        typed = word.group().lower() if form == 'lower' else RECORD_LETTERS[name][1]
        new = line[:word.start()] + typed + line[word.end():]
        shown = typed
        what = 'the record letter %s of line %d of "%s" typed "%s"' % (word.group(), n + 1, name, typed)
    else:
        new = line[:word.start()] + form + line[word.end():]
        shown = form
        what = '"%s" in place of %s on line %d of "%s"' % (form, word.group(), n + 1, name)
    lines[n] = new
    return '\n'.join(lines) + '\n', {'line': n + 1, 'text': shown, 'what': what, 'file': name, 'letter': letter}
