"""Makes a case from a seed, as an engineer following the user guide would:
a flume or a river reach (length, width, slope, depth, discharge, roughness
by W 1, F 16 or a `bedrough` file), its grid and start surface, the flow
stage's lines (docs/running-a-case.md), and for a sediment case the
sediment run's lines (docs/first-sediment-case.md), for a transient case the
flood-wave lines and the hydrograph in `timei` (docs/unsteady-runs.md).
Every choice is drawn from the seed alone (and the filters the user gave),
so a seed makes the same case on every machine.

A control file is kept as an ordered list of (key, line); the key ("F 413",
"G 6", "file:bedrough") names an option the sweep added, so a twin run can
leave it out."""

import math
import random

G = 9.81
WATER_VISCOSITY = 1e-6
RELATIVE_DENSITY = 2.65

# The earlier solver settings for large cases, as every case of the guide.
SOLVER_LINES = [('K 3', 'K 3 0.8 0.8 0.8 0.3 0.8 0.8'),
                ('K 4', 'K 4 1 1 1 3 1 1'),
                ('K 5', 'K 5 0 0 0 1 0 0')]

KINDS = ('flow', 'sediment', 'transient')
DRIVERS = (0, 1, 3)


def sand_figures(d, h, slope):
    """Fall velocity and critical Shields number of quartz of diameter d,
    and the Rouse number on a reach of depth h and slope S: the awk line of
    docs/first-sediment-case.md (van Rijn)."""
    s, nu = RELATIVE_DENSITY, WATER_VISCOSITY
    dstar = d * ((s - 1) * G / nu ** 2) ** (1.0 / 3.0)
    if d < 1e-4:
        ws = (s - 1) * G * d ** 2 / (18 * nu)
    elif d <= 1e-3:
        ws = 10 * nu / d * (math.sqrt(1 + 0.01 * (s - 1) * G * d ** 3 / nu ** 2) - 1)
    else:
        ws = 1.1 * math.sqrt((s - 1) * G * d)
    if dstar <= 4:
        theta = 0.24 / dstar
    elif dstar <= 10:
        theta = 0.14 * dstar ** -0.64
    elif dstar <= 20:
        theta = 0.04 * dstar ** -0.1
    elif dstar <= 150:
        theta = 0.013 * dstar ** 0.29
    else:
        theta = 0.055
    rouse = ws / (0.4 * math.sqrt(G * h * slope))
    return ws, theta, rouse


class Control:
    """An ordered control file: (key, line) pairs."""

    def __init__(self, title):
        self.items = [('T', 'T ' + title[:60])]

    def add(self, key, line=None):
        self.items.append((key, line if line is not None else key))

    def has(self, key):
        return any(k == key for k, _ in self.items)

    def get(self, key):
        for k, line in self.items:
            if k == key:
                return line
        return None

    def set(self, key, line):
        for n, (k, _) in enumerate(self.items):
            if k == key:
                self.items[n] = (key, line)
                return
        self.add(key, line)

    def without(self, keys):
        c = Control('')
        c.items = [(k, l) for k, l in self.items if k not in keys]
        return c

    def copy(self):
        return self.without(())

    def text(self):
        return ''.join(line + '\n' for _, line in self.items)


class Option:
    """An option the sweep added to a stage: the keys of its lines or its
    file, what a log line naming it contains, and whether it is a limit
    (a limit that does not bind rightly changes nothing)."""

    def __init__(self, stage, keys, names, label, limit=False, surface=False, sand=False):
        self.stage = stage
        self.keys = keys
        self.names = names
        self.label = label
        self.limit = limit
        self.surface = surface
        # An option of the sand's transport or of the bed: nothing for it to
        # change where no sand moves.
        self.sand = sand


class Case:
    pass


def pick(rng, weighted):
    total = sum(w for _, w in weighted)
    r = rng.random() * total
    for value, w in weighted:
        r -= w
        if r < 0:
            return value
    return weighted[-1][0]


def log_uniform(rng, a, b):
    return math.exp(rng.uniform(math.log(a), math.log(b)))


def make_case(seed, filters=None):
    """The case of a seed. `filters` restricts what is drawn: 'kind' (a set
    of kinds), 'driver' (a set of F 68 values), 'damage' (True/False/None),
    'large' (allow grids up to about 20,000 cells)."""
    filters = filters or {}
    rng = random.Random('kobru-sweep-%d' % seed)
    c = Case()
    c.seed = seed
    kinds = filters.get('kind') or set(KINDS)
    c.kind = pick(rng, [(k, w) for k, w in (('flow', 3), ('sediment', 5), ('transient', 2)) if k in kinds])
    drivers = filters.get('driver') or set(DRIVERS)
    c.driver = pick(rng, [(d, w) for d, w in ((0, 2), (1, 1), (3, 1)) if d in drivers])
    if c.kind == 'transient':
        # The flood-wave setting runs on the default flow loop.
        c.driver = 0 if 0 in drivers else c.driver
    _draw_shape(rng, c, filters)
    _draw_roughness(rng, c)
    _draw_flow(rng, c)
    if c.kind == 'sediment':
        _draw_sediment(rng, c)
    if c.kind == 'transient':
        _draw_transient(rng, c)
    _draw_extra_runs(rng, c, filters)
    return c


def _draw_shape(rng, c, filters):
    c.geometry = pick(rng, [('flume', 2), ('reach', 3)])
    if c.kind == 'transient':
        c.geometry = 'flume'
    if c.geometry == 'flume':
        c.length = round(rng.uniform(12, 60), 1)
        c.width = round(rng.uniform(0.6, 4.0), 2)
        c.depth = round(rng.uniform(0.2, 0.7), 3)
        c.slope = round(log_uniform(rng, 0.0004, 0.004), 5)
    else:
        c.length = float(rng.choice(range(100, 601, 20)))
        c.width = float(rng.choice(range(8, 51, 2)))
        c.depth = round(rng.uniform(0.8, 3.0), 2)
        c.slope = round(log_uniform(rng, 0.0002, 0.002), 5)
    large = filters.get('large', True) and c.kind == 'flow' and rng.random() < 0.06
    if large:
        # A large grid is a river reach's: a flume's would be all narrow cells.
        c.geometry = 'reach'
        c.length = float(rng.choice(range(300, 601, 20)))
        c.width = float(rng.choice(range(20, 51, 2)))
    if large:
        c.nx = rng.randint(60, 110)
        c.ny = rng.randint(10, 20)
        c.levels = rng.randint(10, 12)
    else:
        c.nx = rng.randint(16, 44)
        c.ny = rng.randint(2, 5) if c.geometry == 'flume' else rng.randint(4, 8)
        c.levels = rng.randint(7, 10)
    # Keep the typical case to a few thousand cells, a large one to 20,000.
    limit = 20000 if large else 2400
    while c.nx * c.ny * (c.levels - 2) > limit and c.nx > 16:
        c.nx -= 2
    c.cells = c.nx * c.ny * (c.levels - 2)


def _strickler_of(ks):
    return 26.0 / ks ** (1.0 / 6.0)


def _draw_roughness(rng, c):
    c.roughness = pick(rng, [('strickler', 4), ('ks', 3), ('bedrough', 2)])
    if c.geometry == 'flume':
        ks = log_uniform(rng, 0.002, 0.03)
    else:
        ks = log_uniform(rng, 0.03, 0.4)
    c.ks = round(ks, 4)
    c.strickler = round(_strickler_of(c.ks), 1)
    if c.roughness == 'strickler':
        c.ks = (26.0 / c.strickler) ** 6
    # Normal flow of the section (Strickler with the hydraulic radius), kept
    # subcritical: a steeper bed is eased until the Froude number is 0.7.
    radius = c.width * c.depth / (c.width + 2 * c.depth)
    velocity = c.strickler * radius ** (2.0 / 3.0) * math.sqrt(c.slope)
    froude = velocity / math.sqrt(G * c.depth)
    if froude > 0.7:
        c.slope = round(c.slope * (0.7 / froude) ** 2, 6)
        velocity = c.strickler * radius ** (2.0 / 3.0) * math.sqrt(c.slope)
    c.discharge_factor = round(rng.uniform(0.8, 1.25), 3)
    c.discharge = round(velocity * c.width * c.depth * c.discharge_factor, 4)
    c.velocity = c.discharge / (c.width * c.depth)


def _bed(c, x):
    return round(c.slope * (c.length - x), 4)


def _koosurf(c, shape):
    outlet = c.depth  # the bed at the outlet is 0
    lines = []
    for i in range(1, c.nx + 2):
        x = c.length * (i - 1) / c.nx
        bed = _bed(c, x)
        if shape == 'flat':
            level = outlet
        elif shape == 'bed':
            level = bed + c.depth
        elif shape == 'steep':
            level = outlet + 1.5 * c.slope * (c.length - x)
        else:  # 'gentle': below the settled surface upstream, never shallower than 0.6 of the depth
            fall = max(0.5 * c.slope, c.slope - 0.4 * c.depth / c.length)
            level = outlet + fall * (c.length - x)
        for j in range(1, c.ny + 2):
            y = c.width * (j - 1) / c.ny
            lines.append('%d %d %.3f %.3f %.4f %.4f' % (i, j, x, y, bed, level))
    return '\n'.join(lines) + '\n'


def _bedrough(rng, c):
    lines = []
    bank = rng.uniform(1.0, 1.5)
    for i in range(2, c.nx + 2):
        for j in range(2, c.ny + 2):
            ks = c.ks * (bank if j in (2, c.ny + 1) else 1.0)
            lines.append('B %d %d %.5f' % (i, j, ks))
    return '\n'.join(lines) + '\n'


def _profile(c, levels):
    """Velocity, k and epsilon of the log law over the depth at `levels`
    heights above the bed (0 excluded)."""
    ustar = math.sqrt(G * c.depth * c.slope)
    ks = max(c.ks, 1e-4)
    rows = []
    for z in levels:
        z = max(z, ks / 30.0 * 1.5)
        u = ustar / 0.4 * math.log(30.0 * z / ks)
        k = ustar ** 2 / math.sqrt(0.09) * max(1.0 - z / c.depth, 0.05)
        eps = ustar ** 3 * max(1.0 - z / c.depth, 0.05) / (0.4 * z)
        rows.append((max(u, 0.01), k, eps))
    return rows


def _cyclic(c):
    nk = c.levels
    heights = [c.depth * (k - 0.5) / (nk - 1) for k in range(1, nk + 1)]
    rows = _profile(c, heights)
    scale = c.velocity / (sum(r[0] for r in rows) / len(rows))
    return ''.join('%d %.6f %.6e %.6e\n' % (k, u * scale, kk, e) for k, (u, kk, e) in enumerate(rows, 1))


def _inflow(c):
    layers = c.levels - 2
    heights = [c.depth * (q - 0.5) / layers for q in range(1, layers + 1)]
    rows = _profile(c, heights)
    scale = c.velocity / (sum(r[0] for r in rows) / len(rows))
    lines = []
    for p in range(1, c.ny + 2):
        for q, (u, k, e) in enumerate(rows, 1):
            lines.append('D %d %d %.6f 0.0 0.0 %.6e %.6e' % (p, q, u * scale, k, e))
    return '\n'.join(lines) + '\n'


def _reference_column(c):
    # One in from the outlet (columns count from 2), in the middle across.
    return c.nx, (c.ny + 1) // 2 + 1


def _base_lines(c, control, fractions=1):
    control.add('G 1', 'G 1 %d %d %d %d' % (c.nx + 3, c.ny + 3, c.levels, fractions))
    control.add('W 1', 'W 1 %.2f %.4f %.4f' % (c.strickler, c.discharge, c.depth))
    if c.roughness == 'ks':
        control.add('F 16', 'F 16 %.5f' % c.ks)
    control.add('F 64', 'F 64 11')
    control.add('F 314', 'F 314 1 1')
    control.add('F 237 1', 'F 237 1 %.4f' % c.discharge)
    control.add('F 237 2', 'F 237 2 %.4f' % c.discharge)


def _surface_lines(c, control, relax, limit):
    i, j = _reference_column(c)
    control.add('F 36', 'F 36 0')
    control.add('G 6', 'G 6 1 0 0 %g %g' % (relax, limit))
    control.add('F 91', 'F 91 %d %d' % (i, j))
    control.add('G 26', 'G 26 1 1')


def _draw_flow(rng, c):
    c.files = {}
    c.options = []
    c.start = pick(rng, [('flat', 4), ('bed', 2), ('steep', 1), ('gentle', 1)])
    if c.kind == 'transient':
        c.start = 'bed'
    c.files['koosurf'] = _koosurf(c, c.start)
    if c.roughness == 'bedrough':
        c.files['bedrough'] = _bedrough(rng, c)
    flow = Control('Sweep seed %d: %s %.0f m x %.1f m, %.4g m3/s, the flow' % (c.seed, c.geometry, c.length, c.width, c.discharge))
    flow.add('F 2', 'F 2 YWHX')
    _base_lines(c, flow)
    if c.roughness == 'bedrough':
        c.flow_f90 = rng.random() < 0.5
        if c.flow_f90:
            flow.add('F 90', 'F 90 1')
    if c.driver:
        flow.add('F 68', 'F 68 %d' % c.driver)
    interval = rng.choice((100, 100, 50, 200))
    c.surface = pick(rng, [('pressure', 12), ('slope limit', 2), ('froude limit', 1), ('block solver', 1),
                           ('rigid', 2), ('level equations', 1)])
    if c.kind == 'transient':
        c.surface = 'pressure'
    iterations = rng.choice((5000, 10000, 10000))
    if c.surface == 'level equations':
        iterations = 3000
    flow.add('K 1', 'K 1 %d %d' % (iterations, interval))
    for key, line in SOLVER_LINES:
        flow.add(key, line)
    relax = rng.choice((0.3, 0.3, 0.2, 0.5))
    limit = rng.choice((1.0, 1.0, 0.5, 0.1))
    if c.surface != 'rigid':
        _surface_lines(c, flow, relax, limit)
    if c.surface == 'slope limit':
        flow.add('F 148', 'F 148 %g' % rng.choice((0.0005, 0.001, 0.002, 0.003)))
        c.options.append(Option('flow', ['F 148'], ['F 148'], 'F 148', limit=True, surface=True))
    elif c.surface == 'froude limit':
        flow.add('F 132', 'F 132 %g' % rng.choice((0.6, 0.8, 0.9)))
        c.options.append(Option('flow', ['F 132'], ['F 132'], 'F 132', limit=True, surface=True))
    elif c.surface == 'block solver':
        flow.add('F 323', 'F 323 1')
        c.options.append(Option('flow', ['F 323'], ['F 323'], 'F 323 1', surface=True))
    elif c.surface == 'level equations':
        method = rng.choice((2, 3, 4, 7, 8, 9, 21, 30))
        flow.set('F 36', 'F 36 %d' % method)
        flow.add('F 105', 'F 105 %d' % rng.choice((10, 100)))
    if c.kind == 'transient':
        flow.add('K 2', 'K 2 0 1')
    if rng.random() < 0.08 and c.kind != 'transient':
        c.files['inflow'] = _inflow(c)
        c.options.append(Option('flow', ['file:inflow'], ['inflow'], 'the inflow file'))
    if c.roughness == 'bedrough':
        stage = 'sediment' if c.kind == 'sediment' else 'flow'
        c.options.append(Option(stage, ['file:bedrough'], ['bedrough'], 'the bedrough file'))
    c.flow = flow


def _draw_sediment(rng, c):
    sizes = 2 if rng.random() < 0.15 else 1
    c.sand = []
    # Fine sand, medium to coarse sand, gravel.
    d = pick(rng, [(log_uniform(rng, 0.0001, 0.0003), 4), (log_uniform(rng, 0.0003, 0.002), 4),
                   (log_uniform(rng, 0.002, 0.010), 2)])
    if c.geometry == 'flume':
        d = min(d, log_uniform(rng, 0.0001, 0.002))
    # A bed that moves: a grain too coarse for the reach is made finer until
    # the total bed shear is 2.5 times its critical one (the grain shear of
    # F 90 4 is a fraction of the total).
    ws, theta, _ = sand_figures(d, c.depth, c.slope)
    while c.depth * c.slope / ((RELATIVE_DENSITY - 1) * d) < 2.5 * theta and d > 0.0002:
        d *= 0.9
        ws, theta, _ = sand_figures(d, c.depth, c.slope)
    c.sand.append((d, ws, theta))
    if sizes == 2:
        d2 = d * rng.uniform(0.3, 0.6)
        c.sand.append((d2,) + sand_figures(d2, c.depth, c.slope)[:2])
    d, ws, theta = c.sand[0]
    c.grain = d
    sed = Control('Sweep seed %d: %.2f mm sand, the sediment run' % (c.seed, d * 1000))
    c.letter = pick(rng, [('Y', 3), ('U', 1)])
    # Letter U reads a grid without the depth-averaged layer, which the
    # program refuses under F 68 1 and 3 (the draw is kept, so that every
    # other draw of the seed stays as it was).
    if c.driver in (1, 3):
        c.letter = 'Y'
    sed.add('F 2', 'F 2 %sROSHX' % c.letter)
    _base_lines(c, sed, fractions=sizes)
    if c.driver:
        sed.add('F 68', 'F 68 %d' % c.driver)
    dt = rng.choice((30, 60, 60, 120))
    inner = rng.choice((3, 10, 30, 30))
    minutes = rng.choice((20, 30, 40, 60))
    steps = max(8, int(minutes * 60 / dt))
    steps -= steps % 2
    steps = min(steps, 60)
    c.steps, c.dt, c.inner = steps, dt, inner
    surface = rng.random() < 0.3
    if surface:
        every = rng.choice((steps // 2, steps // 3 if steps >= 9 else steps // 2, steps))
        sed.add('K 1', 'K 1 %d %d' % (steps, max(every, 1)))
    else:
        sed.add('K 1', 'K 1 %d' % steps)
    for key, line in SOLVER_LINES:
        sed.add(key, line)
    for n, (dn, wn, _) in enumerate(c.sand, 1):
        sed.add('S %d' % n, 'S %d %.6f %.5f' % (n, dn, wn))
    if sizes == 1:
        sed.add('N 1', 'N 0 1 1.0')
    else:
        share = round(rng.uniform(0.3, 0.7), 2)
        sed.add('N 1', 'N 0 1 %.2f' % share)
        sed.add('N 2', 'N 0 2 %.2f' % (1 - share))
    sed.add('F 33', 'F 33 %d %d' % (dt, inner))
    c.f37 = pick(rng, [(2, 4), (1, 2), (3, 1)])
    sed.add('F 37', 'F 37 %d' % c.f37)
    if c.f37 == 3:
        sed.add('F 255', 'F 255 5')
    if rng.random() < 0.8:
        sed.add('F 60', 'F 60 1 0')
        c.options.append(Option('sediment', ['F 60'], ['F 60'], 'F 60 1 0', sand=True))
    if c.roughness == 'bedrough':
        c.f90 = 1
    else:
        c.f90 = pick(rng, [(4, 4), (0, 2), (2, 1), (3, 1), (5, 1), (6, 1)])
    if c.f90:
        sed.add('F 90', 'F 90 %d' % c.f90)
    if c.f90 >= 3 and rng.random() < 0.7:
        form = rng.choice(('F 103 2', 'F 103 2', 'F 476 2', 'F 476 3'))
        key = form[:5].strip()
        sed.add(key, form)
        c.options.append(Option('sediment', [key], [key], form, sand=True))
    if rng.random() < 0.8:
        sed.add('F 11', 'F 11 2.65 %.4f' % theta)
        c.options.append(Option('sediment', ['F 11'], ['F 11'], 'F 11 2.65 %.4f' % theta, sand=True))
    if rng.random() < 0.8:
        sed.add('F 26', 'F 26 0.6')
        c.options.append(Option('sediment', ['F 26'], ['F 26'], 'F 26 0.6', sand=True))
    f106 = pick(rng, [('0.01', 4), (None, 2), ('0.05', 1)])
    if f106:
        sed.add('F 106', 'F 106 %s' % f106)
    if d >= 0.002:
        f84 = pick(rng, [(5, 4), (2, 1), (None, 1)])
    else:
        f84 = pick(rng, [(None, 3), (2, 2), (5, 1), (3, 1), (6, 1)])
    if f84:
        sed.add('F 84', 'F 84 %d' % f84)
        c.options.append(Option('sediment', ['F 84'], ['F 84'], 'F 84 %d' % f84, sand=True))
    c.f84 = f84 or 0
    feed = pick(rng, [('recirculate', 5), ('clear', 2), ('cyclic', 1)])
    # The feed recirculates the load: where no sand leaves there is nothing
    # to feed back.
    if feed == 'recirculate':
        sed.add('F 174', 'F 174 0 1')
        c.options.append(Option('sediment', ['F 174'], ['F 174'], 'F 174 0 1', sand=True))
    elif feed == 'cyclic':
        sed.add('F 174', 'F 174 1 1')
        c.files['cyclic'] = _cyclic(c)
        c.options.append(Option('sediment', ['file:cyclic'], ['cyclic'], 'the cyclic file', sand=True))
    c.feed = feed
    if rng.random() < 0.35:
        f413 = rng.choice((1, 2, 3))
        sed.add('F 413', 'F 413 %d' % f413)
        c.options.append(Option('sediment', ['F 413'], ['F 413'], 'F 413 %d' % f413))
    vtk = rng.random() < 0.5
    sed.add('F 329', 'F 329 1 1 0 0 0 %s 0 0 0 0 0 0 0 0 1' % ('1 1' if vtk else '0 0'))
    if vtk:
        sed.add('G 24', 'G 24 5 z 0 0 s 0 0 c 1 1 r 0 0 m 0 0')
    if surface:
        i, j = _reference_column(c)
        sed.add('F 36', 'F 36 0')
        sed.add('G 6', 'G 6 1 0 0 0.3 1.0')
        sed.add('F 91', 'F 91 %d %d' % (i, j))
        sed.add('G 26', 'G 26 1 1')
        c.options.append(Option('sediment', ['F 36', 'G 6', 'F 91', 'G 26'], ['F 36', 'G 6', 'G 26', 'surface'],
                                'the surface lines (F 36 0, G 6, F 91, G 26)'))
    c.sediment = sed
    c.surface_updates_due = surface


def _draw_transient(rng, c):
    c.wave_setting = pick(rng, [('flood wave', 3), ('flood wave, level outlet', 2), ('pressure rule', 1)])
    c.wave_dt = rng.choice((0.5, 1.0, 1.0, 2.0))
    c.wave_inner = rng.choice((20, 30))
    c.wave_steps = int(rng.choice((120, 160, 200)) / c.wave_dt)
    c.wave_peak = round(rng.uniform(1.3, 2.0), 2)
    c.wave_rise = float(rng.choice((30, 60)))
    c.wave_start = float(rng.choice((20, 40)))
    c.wave_lag = float(rng.choice((10, 25))) if c.wave_setting == 'flood wave' else 0.0
    wave = Control('Sweep seed %d: %s in a %.0f m flume' % (c.seed, c.wave_setting, c.length))
    wave.add('F 2', 'F 2 YRWX')
    _base_lines(c, wave)
    wave.add('K 1', 'K 1 %d 1' % c.wave_steps)
    wave.add('F 33', 'F 33 %g %d' % (c.wave_dt, c.wave_inner))
    if c.wave_setting.startswith('flood wave'):
        for key, line in (('F 36', 'F 36 50'), ('F 105', 'F 105 1'), ('F 419', 'F 419 2'), ('F 271', 'F 271 2')):
            wave.add(key, line)
        wave.add('K 3', 'K 3 0.8 0.8 0.8 0.3 0.8 0.8')
        wave.add('K 4', 'K 4 1 1 1 3 1 1')
        wave.add('K 5', 'K 5 0 0 0 1 0 0')
        if 'level outlet' in c.wave_setting:
            wave.add('F 234', 'F 234 4')
            # Without it the outflow is the series, the base discharge.
            c.options.append(Option('wave', ['F 234'], ['F 234'], 'F 234 4'))
    else:
        for key, line in SOLVER_LINES:
            wave.add(key, line)
        i, j = _reference_column(c)
        wave.add('F 36', 'F 36 0')
        wave.add('G 6', 'G 6 1 0 0 0.3 1.0')
        wave.add('G 26', 'G 26 1 1')
        wave.add('F 91', 'F 91 %d %d' % (i, j))
        wave.add('K 2', 'K 2 0 1')
    c.wave = wave


def hydrograph(c, t):
    s = t - c.wave_start
    if s <= 0 or s >= 2 * c.wave_rise:
        return c.discharge
    rise = s if s < c.wave_rise else 2 * c.wave_rise - s
    return c.discharge * (1.0 + (c.wave_peak - 1.0) * rise / c.wave_rise)


def timei(c, outlet_level):
    """The hydrograph: the inflow rising to its peak and back; the outflow
    the same series `wave_lag` later (prescribed), the base discharge with the
    level outlet, or equal to the inflow (the pressure rule stores nothing)."""
    times = {0.0, c.wave_start, c.wave_start + c.wave_rise, c.wave_start + 2 * c.wave_rise}
    if c.wave_lag:
        times |= {t + c.wave_lag for t in list(times)}
    times.add(100000.0)
    lines = []
    for t in sorted(times):
        q1 = hydrograph(c, t)
        if 'level outlet' in c.wave_setting:
            q2 = c.discharge
        else:
            q2 = hydrograph(c, t - c.wave_lag)
        lines.append('I %g %.6f %.6f %.5f %.5f' % (t, q1, q2, outlet_level, outlet_level))
    return '\n'.join(lines) + '\n'


def _draw_extra_runs(rng, c, filters):
    """Which of the costlier checks this seed draws: a twin without one
    option (check 3), the driver triple (check 6), the half and double time
    step (check 7), a damaged value (check 9)."""
    c.twin = None
    candidates = [o for o in c.options]
    # A large grid is there for its size: its seed makes no extra runs.
    big = c.cells > 4000
    if candidates and rng.random() < 0.55 and not big:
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
    c.triple = c.kind in ('flow', 'sediment') and rng.random() < (0.4 if c.kind == 'sediment' else 0.15) and not big
    if filters.get('driver') and len(filters['driver']) < 3:
        c.triple = False
    c.timestep = c.kind == 'sediment' and rng.random() < 0.25
    damage = filters.get('damage')
    c.damage = None
    if damage is True or (damage is None and rng.random() < 0.3 and not big):
        c.damage = _draw_damage(rng, c)


DAMAGE_FORMS = ('nan', 'Infinity', 'NA', '#N/A', '-', '1,5', 'empty', 'cut')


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
