"""The table of draws: the runs a seed makes beside its stages, each with
the kinds of case it is drawn for, its share of those seeds, the checks
that judge it and what it runs. `draw_extra_runs` draws them for a case;
sweep_seed.py runs each drawn one by its name.

The first four are drawn from the seed's first stream in the order they
always were (a seed named in the docs draws what it drew then); the rest
from the second stream, in the order of the table."""

# The forms of damage: a value a spreadsheet or a hand edit leaves, a value
# out of any physical range, a record letter typed in lower case or as
# another letter.
DAMAGE_FORMS = ('nan', 'Infinity', 'NA', '#N/A', '-', '1,5', 'empty', 'cut')
RANGE_FORMS = ('1e300', '-1e300', '1e30')
LETTER_FORMS = ('lower', 'mistyped')


class Draw:
    def __init__(self, name, stream, kinds, share, checks, what):
        self.name = name
        self.stream = stream
        self.kinds = kinds
        self.share = share  # a function of the case: the share of such seeds that draw it
        self.checks = checks
        self.what = what


def _big(c):
    # A large grid is there for its size: its seed makes no extra runs.
    return c.cells > 4000


DRAWS = [
    Draw('twin', 1, ('flow', 'sediment', 'transient'), lambda c: 0.0 if _big(c) else 0.55, (3, 2),
         'the stage of one option the sweep added, without it'),
    Draw('triple', 1, ('flow', 'sediment'), lambda c: 0.0 if _big(c) else (0.4 if c.kind == 'sediment' else 0.15),
         (6,), 'the flow (and sediment) stage under F 68 0, 1 and 3'),
    Draw('timestep', 1, ('sediment',), lambda c: 0.25, (7,), 'the sediment stage at half and double its step'),
    Draw('damage', 1, ('flow', 'sediment', 'transient'), lambda c: 0.0 if _big(c) else 0.3, (9,),
         'a value of a user\'s file damaged (nan, Infinity, NA, #N/A, -, 1,5, empty, cut)'),
    Draw('twin2', 2, ('flow', 'sediment'), lambda c: 0.0 if _big(c) or not c.new_options else 0.6, (3, 2),
         'the stage of one of the options drawn since (large-case lines, vegetation, inspace, a dump), without it'),
    Draw('again', 2, ('sediment',), lambda c: 0.75 if c.plan != 'straight' else 0.3, (10, 5),
         'the sediment run three times as long (at most 180 steps), then the flow again on the bed it left: the '
         'flow\'s control with letters YRWHX, its koosurf.t, that run\'s result.end and bedres.t'),
    Draw('killed', 2, ('sediment',), lambda c: 0.0 if c.surface_updates_due or c.bagger else 0.3, (10,),
         'the sediment run with P 10 killed (SIGKILL) after half its steps, continued from its last series '
         'files as docs/first-sediment-case.md says, against the run that was not stopped'),
    Draw('letter-u', 2, ('flow',), lambda c: 0.0 if c.driver != 0 or _big(c) else 0.35, (10,),
         'the flow by letter U on the grid letter H wrote (UWHX), and its continuation (URWHX), against letter Y\'s'),
    Draw('foreign', 2, ('flow', 'sediment'), lambda c: 0.0 if _big(c) else 0.15, (10, 8),
         'letter R reading another case\'s result: a larger or smaller resultb (F 48 15), or the text result '
         'of a grid of the same size elsewhere'),
    Draw('debug', 2, ('flow', 'sediment', 'transient'),
         lambda c: 0.0 if _big(c) else (0.6 if getattr(c, 'series', '') == 'draining' else 0.15), (12,),
         'the main stage again with F 1 D (the debug log)'),
    Draw('threads', 2, ('flow',), lambda c: 0.2, (12,), 'the flow stage again on two threads (F 206 2)'),
    Draw('relax', 2, ('sediment',), lambda c: 0.7 if c.surface_updates_due and c.f90 >= 2 else 0.0, (13,),
         'the sediment run with its surface updates due again with G 6\'s relaxation 1.0 (a bed roughness of its own, '
         'F 90 2 to 6, asks the surface to move)'),
    Draw('range', 2, ('flow', 'sediment', 'transient'), lambda c: 0.0 if _big(c) else 0.3, (9,),
         'a value out of any physical range (1e300, -1e300, 1e30) or a record letter in lower case or '
         'mistyped, in a lettered file or a grid point file'),
]

BY_NAME = {d.name: d for d in DRAWS}


def pick(rng, weighted):
    total = sum(w for _, w in weighted)
    r = rng.random() * total
    for value, w in weighted:
        r -= w
        if r < 0:
            return value
    return weighted[-1][0]


def _allowed(filters, name):
    only = filters.get('draws')
    return only is None or name in only


def draw_extra_runs(rng, rng2, c, filters):
    """Which of the draws this seed makes: c.twin, c.triple, c.timestep,
    c.damage from the first stream (as they always were drawn), then
    c.extra, the set of the second stream's draws, and what they need."""
    c.twin = None
    candidates = list(c.options)
    if candidates and rng.random() < BY_NAME['twin'].share(c):
        weights = []
        for o in candidates:
            w = 1.0
            if o.keys[0] in ('F 148', 'F 132', 'F 323', 'file:cyclic', 'file:inflow'):
                w = 4.0
            if o.keys[0] == 'F 413':
                w = 12.0
            if o.keys[0] == 'file:bedrough':
                w = 8.0
            if o.keys[0] == 'F 36':
                w = 3.0
            weights.append((o, w))
        c.twin = pick(rng, weights)
    if not _allowed(filters, 'twin'):
        c.twin = None
    c.triple = c.kind in ('flow', 'sediment') and rng.random() < BY_NAME['triple'].share(c)
    if (filters.get('driver') and len(filters['driver']) < 3) or not _allowed(filters, 'triple'):
        c.triple = False
    c.timestep = c.kind == 'sediment' and rng.random() < BY_NAME['timestep'].share(c) and _allowed(filters, 'timestep')
    damage = filters.get('damage')
    c.damage = None
    if damage is True or (damage is None and rng.random() < BY_NAME['damage'].share(c)):
        c.damage = _draw_damage(rng, c)
    if not _allowed(filters, 'damage'):
        c.damage = None

    c.extra = set()
    for d in DRAWS:
        if d.stream != 2:
            continue
        share = d.share(c) if c.kind in d.kinds else 0.0
        if d.name == 'range' and damage is not None:
            share = 1.0 if damage else 0.0
        if rng2.random() < share and _allowed(filters, d.name):
            c.extra.add(d.name)
    c.twin2 = None
    if 'twin2' in c.extra:
        c.twin2 = rng2.choice(c.new_options)
    if 'relax' in c.extra:
        # One update due, at the last step, as in the guide's water surface
        # of a sediment run: the two runs are the same up to it and asked for
        # the same move there, so 0.3 leaves 0.7 of it undone where 1.0 makes
        # it (check 13). A second update would be asked for another move in
        # each (the flow answers the first), and 1.0 may overshoot and come
        # back. The steps get the guide's 30 inner iterations: with fewer the
        # flow of the due step seldom gets below the update's limit (the
        # log's advice: "give the steps 30").
        c.surface_every = c.steps
        c.sediment.set('K 1', 'K 1 %d %d' % (c.steps, c.steps))
        c.sediment.set('G 6', 'G 6 1 0 0 0.3 1.0')
        c.sediment_relax = 0.3
        if c.inner < 30:
            c.inner = 30
            c.sediment.set('F 33', 'F 33 %d %d' % (c.dt, c.inner))
    if 'killed' in c.extra:
        c.kill_delay = rng2.random()
    if 'foreign' in c.extra:
        c.foreign = pick(rng2, [('larger resultb', 2), ('smaller resultb', 1), ('same size elsewhere', 2)])
    c.range = _draw_range(rng2, c) if 'range' in c.extra else None


def _draw_damage(rng, c):
    """A value of a user's file replaced by a form from the list: which
    file (and the stage that reads it), which line, which value."""
    targets = [('flow', 'koosurf'), ('flow', 'control')]
    if 'bedrough' in c.files:
        targets.append(('flow', 'bedrough'))
    if 'inflow' in c.files:
        targets += [('flow', 'inflow')] * 2
    if c.kind == 'sediment':
        targets += [('sediment', 'control')]
        if 'cyclic' in c.files:
            targets += [('sediment', 'cyclic')] * 2
    if c.kind == 'transient':
        targets += [('wave', 'timei')] * 2
    stage, name = rng.choice(targets)
    form = rng.choice(DAMAGE_FORMS)
    if name == 'control' and form in ('empty', 'cut'):
        # A data set whose values the user leaves out keeps its defaults: a
        # control line short of values is read as typed.
        form = rng.choice(DAMAGE_FORMS[:6])
    return {'stage': stage, 'file': name, 'form': form, 'draw': rng.random(), 'value': rng.random()}


def _draw_range(rng2, c):
    """A value out of range or a mistyped record letter: in every file of
    the case that the stage reading it has (the grid point file
    `koordina` of a letter-U run among them)."""
    both = RANGE_FORMS + LETTER_FORMS
    targets = [('flow', 'koosurf', RANGE_FORMS), ('flow', 'control', both)]
    if 'geodata' in c.files:
        targets += [('flow', 'geodata', both)] * 2
    for name in ('inflow', 'vegdata'):
        if name in c.files:
            targets += [('flow', name, both)] * 2
    if 'bedrough' in c.files:
        targets += [('sediment' if c.kind == 'sediment' else 'flow', 'bedrough', both)] * 2
    if c.kind == 'sediment':
        targets += [('sediment', 'control', both)]
        if 'cyclic' in c.files:
            targets += [('sediment', 'cyclic', RANGE_FORMS)] * 2
        for name in ('inspace', 'bagger', 'tracer'):
            if name in c.files:
                targets += [('sediment', name, both)] * 2
    if c.kind == 'transient':
        targets += [('wave', 'timei', both)] * 3
    if 'letter-u' in c.extra:
        targets += [('u', 'koordina', RANGE_FORMS)] * 2
    stage, name, forms = rng2.choice(targets)
    return {'stage': stage, 'file': name, 'form': rng2.choice(forms), 'draw': rng2.random(), 'value': rng2.random()}
