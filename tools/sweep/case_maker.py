"""Makes a case from a seed, as an engineer following the user guide would:
a flume or a river reach (straight, or by `geodata` a widening, a bend or an
island), its roughness (W 1, F 16 or a `bedrough` file), its grid and start
surface, the flow stage's lines (docs/running-a-case.md, the large-case
solver lines of docs/solver-settings.md), and for a sediment case the
sediment run's lines (docs/first-sediment-case.md), for a transient case the
flood-wave lines and the series in `timei` (docs/unsteady-runs.md).

Every choice is drawn from the seed alone (and the filters the user gave),
so a seed makes the same case on every machine. Two streams of draws: the
first makes the cases and the runs the sweep has always made, in the order
it always drew them (a seed named in the docs makes the case it made then);
everything drawn since comes from the second.

A control file is kept as an ordered list of (key, line); the key ("F 413",
"G 6", "file:bedrough") names an option the sweep added, so a twin run can
leave it out."""

import math
import random

import draws

G = 9.81
WATER_VISCOSITY = 1e-6
RELATIVE_DENSITY = 2.65

# The earlier solver settings for large cases, as every case of the guide.
SOLVER_LINES = [('K 3', 'K 3 0.8 0.8 0.8 0.3 0.8 0.8'),
                ('K 4', 'K 4 1 1 1 3 1 1'),
                ('K 5', 'K 5 0 0 0 1 0 0')]

KINDS = ('flow', 'sediment', 'transient')
DRIVERS = (0, 1, 3)
PLANS = ('straight', 'widening', 'bend', 'island')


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


def rough_law_velocity_ratio(radius, ks):
    """U / u* of the rough-channel law, 5.75 log10(12.2 R / ks) (the start
    rule of docs/solver-settings.md)."""
    return 5.75 * math.log10(max(12.2 * radius / max(ks, 1e-6), 1.01))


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

    def letters(self, letters):
        """The same control with other run letters."""
        c = self.copy()
        c.set('F 2', 'F 2 ' + letters)
        return c

    def text(self):
        return ''.join(line + '\n' for _, line in self.items)


class Option:
    """An option the sweep added to a stage: the keys of its lines or its
    file, what a log line naming it contains, and whether it is a limit
    (a limit that does not bind rightly changes nothing), and whether it is
    another way to the same answer (`same_answer`: judged by the surface it
    settles on, check 2, not by other bits, check 3). `replace`: lines
    the twin takes in place of the option's (the earlier solver lines for
    the large-case lines). `effect`: the measure of check 3 beside the bits
    ('fall' up or down, 'inflow skew', 'feed')."""

    def __init__(self, stage, keys, names, label, limit=False, surface=False, sand=False, replace=None,
                 effect=None, same_answer=False):
        self.stage = stage
        self.keys = keys
        self.names = names
        self.label = label
        self.limit = limit
        self.same_answer = same_answer
        self.surface = surface
        # An option of the sand's transport or of the bed: nothing for it to
        # change where no sand moves.
        self.sand = sand
        self.replace = replace or []
        self.effect = effect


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
    'large' (allow grids up to about 20,000 cells), 'draws' (the extra runs
    to draw, a set of names of draws.DRAWS; None: all)."""
    filters = filters or {}
    rng = random.Random('kobru-sweep-%d' % seed)
    rng2 = random.Random('kobru-sweep-second-%d' % seed)
    c = Case()
    c.seed = seed
    # What only some kinds of case draw.
    c.bagger = c.inspace = None
    c.surface_updates_due = False
    c.f90 = 0
    c.steps = 0
    kinds = filters.get('kind') or set(KINDS)
    c.kind = pick(rng, [(k, w) for k, w in (('flow', 3), ('sediment', 5), ('transient', 2)) if k in kinds])
    drivers = filters.get('driver') or set(DRIVERS)
    c.driver = pick(rng, [(d, w) for d, w in ((0, 2), (1, 1), (3, 1)) if d in drivers])
    if c.kind == 'transient':
        # The flood-wave setting runs on the default flow loop.
        c.driver = 0 if 0 in drivers else c.driver
    _draw_shape(rng, c, filters)
    _draw_plan(rng2, c)
    _draw_roughness(rng, rng2, c)
    _draw_flow(rng, rng2, c)
    if c.kind == 'sediment':
        _draw_sediment(rng, rng2, c)
    if c.kind == 'transient':
        _draw_transient(rng, rng2, c)
    draws.draw_extra_runs(rng, rng2, c, filters)
    return c


# The shape: a flume, a straight reach, or a reach whose plan and bed come
# from geodata.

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
    c.large = large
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


def _draw_plan(rng2, c):
    """A river reach of a flow or sediment case may be a widening, a bend or
    an island: its grid points follow the plan, its bed comes from geodata
    (letter V) with banks rising across the section (a parabola, the
    thalweg `depth` deep), and the island stands above the water."""
    c.plan = 'straight'
    if c.geometry != 'reach' or c.large or c.kind == 'transient':
        return
    c.plan = pick(rng2, [('straight', 5), ('widening', 2), ('bend', 2), ('island', 1)])
    if c.plan == 'straight':
        return
    c.bank = round(rng2.uniform(0.3, 0.6), 2)  # bank rise, share of the depth
    if c.plan == 'widening':
        c.widening = round(rng2.uniform(1.4, 1.8), 2)
        c.widen_from = round(rng2.uniform(0.2, 0.35), 2)
        c.widen_over = round(rng2.uniform(0.2, 0.35), 2)
    elif c.plan == 'bend':
        arc = 0.5 * c.length
        c.bend_angle = min(math.radians(rng2.uniform(60, 150)), arc / (1.5 * c.width))
        c.bend_side = rng2.choice((1, -1))
    else:
        c.island = (round(rng2.uniform(0.4, 0.6), 2), round(rng2.uniform(-0.1, 0.1), 2),
                    round(rng2.uniform(0.06, 0.12), 3), round(rng2.uniform(0.12, 0.2), 3))


def plan_width(c, s):
    if c.plan != 'widening':
        return c.width
    a = c.widen_from * c.length
    b = a + c.widen_over * c.length
    f = min(max((s - a) / (b - a), 0.0), 1.0)
    return c.width * (1.0 + (c.widening - 1.0) * f)


def plan_point(c, s, y):
    """Plan position of the point `s` along the reach's centre line and `y`
    across it (left positive)."""
    if c.plan != 'bend':
        return s, y
    entry = 0.25 * c.length
    arc = 0.5 * c.length
    radius = arc / c.bend_angle
    if s <= entry:
        px, py, phi = s, 0.0, 0.0
    elif s <= entry + arc:
        t = (s - entry) / radius
        px, py, phi = entry + radius * math.sin(t), c.bend_side * radius * (1 - math.cos(t)), c.bend_side * t
    else:
        t = c.bend_angle
        ex, ey = entry + radius * math.sin(t), c.bend_side * radius * (1 - math.cos(t))
        phi = c.bend_side * t
        px, py = ex + (s - entry - arc) * math.cos(phi), ey + (s - entry - arc) * math.sin(phi)
    return px - y * math.sin(phi), py + y * math.cos(phi)


def plan_bed(c, s, y):
    """Bed level at `s` along and `y` across."""
    base = c.slope * (c.length - s)
    if c.plan == 'straight':
        return base
    half = 0.5 * plan_width(c, s)
    r = min(abs(y) / half, 1.3)
    z = base + c.bank * c.depth * r * r
    if c.plan == 'island':
        at, across, a, b = c.island
        e = ((s - at * c.length) / (a * c.length)) ** 2 + ((y - across * c.width) / (b * c.width)) ** 2
        if e < 1.0:
            z = max(z, base + 1.3 * c.depth)
    return z


def geodata(c):
    """The bed points of a plan reach: a raster twice as fine as the grid,
    reaching a little beyond the banks and the ends."""
    lines = []
    ds = c.length / (2 * c.nx)
    for a in range(-2, 2 * c.nx + 3):
        s = a * ds
        width = plan_width(c, min(max(s, 0.0), c.length))
        for b in range(-c.ny - 2, c.ny + 3):
            y = b * width / (2 * c.ny)
            x, yy = plan_point(c, s, y)
            lines.append('E %.3f %.3f %.4f' % (x, yy, plan_bed(c, min(max(s, 0.0), c.length), y)))
    return '\n'.join(lines) + '\n'


def _strickler_of(ks):
    return 26.0 / ks ** (1.0 / 6.0)


def mean_depth(c):
    """The mean depth of the section (the banks of a plan reach rise by
    `bank` of the depth over a parabola)."""
    return c.depth * (1.0 - c.bank / 3.0) if c.plan != 'straight' else c.depth


def _draw_roughness(rng, rng2, c):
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
    depth = mean_depth(c)
    radius = c.width * depth / (c.width + 2 * depth)
    velocity = c.strickler * radius ** (2.0 / 3.0) * math.sqrt(c.slope)
    froude = velocity / math.sqrt(G * depth)
    if froude > 0.7:
        c.slope = round(c.slope * (0.7 / froude) ** 2, 6)
        velocity = c.strickler * radius ** (2.0 / 3.0) * math.sqrt(c.slope)
    c.discharge_factor = round(rng.uniform(0.8, 1.25), 3)
    c.discharge = round(velocity * c.width * depth * c.discharge_factor, 4)
    c.velocity = c.discharge / (c.width * depth)
    # The bed roughness of a `bedrough` file is the bed's own, unlike the
    # calibrated roughness of W 1 (a rougher or a smoother bed): a file that
    # repeated W 1's roughness would change nothing where it is ignored.
    c.bedrough_factor = round(pick(rng2, [(log_uniform(rng2, 2.5, 4.0), 2), (log_uniform(rng2, 0.25, 0.4), 1)]), 3)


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
            if c.plan == 'straight':
                y = c.width * (j - 1) / c.ny
                lines.append('%d %d %.3f %.3f %.4f %.4f' % (i, j, x, y, bed, level))
            else:
                # The plan's grid: its bed levels come from geodata (letter V).
                y = plan_width(c, x) * ((j - 1) / c.ny - 0.5)
                px, py = plan_point(c, x, y)
                lines.append('%d %d %.3f %.3f %.4f %.4f' % (i, j, px, py, 0.0, level))
    return '\n'.join(lines) + '\n'


def _bedrough(rng, c):
    lines = []
    bank = rng.uniform(1.0, 1.5)
    for i in range(2, c.nx + 2):
        for j in range(2, c.ny + 2):
            ks = c.ks * c.bedrough_factor * (bank if j in (2, c.ny + 1) else 1.0)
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


def inflow_weights(c):
    """The share of the inflow file's velocity at each point across (p = 1
    to ny + 1): uniform, or leaning to one side by `inflow_skew` (the share
    of the discharge the left half of the inlet takes)."""
    n = c.ny + 1
    skew = getattr(c, 'inflow_skew', 0.5)
    # Linear across, 1 + a (2 t - 1), t from 0 to 1 from one bank to the other:
    # the half on the side of t > 0.5 takes 0.5 + a / 4 of the discharge.
    a = 4.0 * (skew - 0.5)
    return [1.0 + a * (2.0 * (p - 1) / (n - 1) - 1.0) for p in range(1, n + 1)]


def _inflow(c):
    layers = c.levels - 2
    heights = [c.depth * (q - 0.5) / layers for q in range(1, layers + 1)]
    rows = _profile(c, heights)
    scale = c.velocity / (sum(r[0] for r in rows) / len(rows))
    weights = inflow_weights(c)
    lines = []
    for p in range(1, c.ny + 2):
        for q, (u, k, e) in enumerate(rows, 1):
            lines.append('D %d %d %.6f 0.0 0.0 %.6e %.6e' % (p, q, u * scale * weights[p - 1], k, e))
    return '\n'.join(lines) + '\n'


def _vegdata(rng2, c):
    """Vegetation along one bank over the middle third of the reach: a
    drag parameter p up to 0.6 of the depth above the bed (F 115 1; the
    levels of each column from its bed, as `koosurf` gives it)."""
    side = rng2.choice((2, c.ny + 1))
    p = round(log_uniform(rng2, 0.2, 1.0), 3)
    lines = ['U 1 4 1']
    for i in range(2 + c.nx // 3, 2 + 2 * c.nx // 3):
        x = c.length * (i - 1.5) / c.nx
        y = plan_width(c, x) * ((side - 1.5) / c.ny - 0.5)
        z = _bed(c, x) if c.plan == 'straight' else plan_bed(c, x, y)
        lines.append('V %d %d %.4f %.4f %.4f %.4f %g %g %g 0' % (i, side, z - 1.0, z + 0.3 * c.depth,
                                                               z + 0.5 * c.depth, z + 0.6 * c.depth, p, p, p / 2))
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


def large_case_lines(c, moving):
    """The lines of docs/solver-settings.md for large cases: k and epsilon
    relaxed by 0.8 where the surface moves or the cells are more than ten
    times as long as their layers are high, the start rule `G 18` from the
    rough-channel law, and room for the multigrid's coarse cells in F 65."""
    depth = mean_depth(c)
    area = c.width * depth
    radius = area / (c.width + 2 * depth)
    u = c.discharge / area
    ustar = u / rough_law_velocity_ratio(radius, c.ks)
    k0 = ustar ** 2 / (2 * math.sqrt(0.09))
    e0 = ustar ** 2 * u / radius
    thin = (c.length / c.nx) > 10 * c.depth / (c.levels - 2)
    relax = '0.8 0.8' if moving or thin else '0.9 0.9'
    columns = c.nx * c.ny
    points = (c.nx + 1) * (c.ny + 1) * (c.levels + 1)
    return [('K 3', 'K 3 0.9 0.9 0.9 0.2 %s' % relax), ('K 4', 'K 4 2 2 2 4 3 3'), ('K 5', 'K 5 0 0 0 1 0 0'),
            ('F 168', 'F 168 4'), ('F 541', 'F 541 0'), ('G 18', 'G 18 %.4f 0 0 0 %.4g %.4g' % (u, k0, e0)),
            ('F 65', 'F 65 %d %d %d 10000 1000' % (c.cells + 2 * columns + 1000, max(80000, 4 * c.cells),
                                                   max(50000, 2 * points)))]


def _draw_flow(rng, rng2, c):
    c.files = {}
    c.options = []
    c.new_options = []
    c.start = pick(rng, [('flat', 4), ('bed', 2), ('steep', 1), ('gentle', 1)])
    if c.kind == 'transient':
        c.start = 'bed'
    c.files['koosurf'] = _koosurf(c, c.start)
    if c.plan != 'straight':
        c.files['geodata'] = geodata(c)
    if c.roughness == 'bedrough':
        c.files['bedrough'] = _bedrough(rng, c)
    flow = Control('Sweep seed %d: %s %.0f m x %.1f m, %.4g m3/s, the flow' % (c.seed, c.geometry, c.length, c.width, c.discharge))
    c.flow_letters = 'YWHX' if c.plan == 'straight' else 'YVWHX'
    flow.add('F 2', 'F 2 ' + c.flow_letters)
    _base_lines(c, flow)
    c.flow_f90 = False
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
    c.flow_interval = interval
    # The large-case lines of docs/solver-settings.md on a share of the
    # steady flows, the twin on the earlier lines (they change the path,
    # not the surface).
    c.large_lines = c.kind == 'flow' and rng2.random() < 0.25
    if c.large_lines:
        lines = large_case_lines(c, c.surface != 'rigid')
        for key, line in lines:
            flow.add(key, line)
        c.new_options.append(Option('flow', [k for k, _ in lines], ['K 3', 'F 168'],
                                    'the large-case solver lines (docs/solver-settings.md)', surface=True,
                                    replace=SOLVER_LINES))
    else:
        for key, line in SOLVER_LINES:
            flow.add(key, line)
    relax = rng.choice((0.3, 0.3, 0.2, 0.5))
    limit = rng.choice((1.0, 1.0, 0.5, 0.1))
    if c.surface != 'rigid':
        _surface_lines(c, flow, relax, limit)
    if c.surface == 'slope limit':
        slope_limit = rng.choice((0.0005, 0.001, 0.002, 0.003))
        if c.kind == 'sediment':
            # A band that binds holds the surface from its level and the flow
            # ends "not converged" (docs/running-a-case.md), leaving the
            # sediment run nothing to start on; the guide's F 148 0.05
            # converges as without it (the draw of the stream is kept).
            slope_limit = 0.05
        flow.add('F 148', 'F 148 %g' % slope_limit)
        c.options.append(Option('flow', ['F 148'], ['F 148'], 'F 148', limit=True, surface=True))
    elif c.surface == 'froude limit':
        flow.add('F 132', 'F 132 %g' % rng.choice((0.6, 0.8, 0.9)))
        c.options.append(Option('flow', ['F 132'], ['F 132'], 'F 132', limit=True, surface=True))
    elif c.surface == 'block solver':
        # The block solver's levels from the pressure are the pressure rule's
        # (docs/limits.md: they settle where the surface update's rule does):
        # without the rule's limits a flume gives the same bits or nearly.
        flow.add('F 323', 'F 323 1')
        c.options.append(Option('flow', ['F 323'], ['F 323'], 'F 323 1', surface=True, same_answer=True))
    elif c.surface == 'level equations':
        method = rng.choice((2, 3, 4, 7, 8, 9, 21, 30))
        if c.kind == 'sediment':
            # The guide: the level equations and the uniform shift end "not
            # converged" (docs/running-a-case.md), and a sediment run starts
            # on a converged flow; F 36 2, the scheduled pressure rule,
            # settles (the draw of the stream is kept).
            method = 2
            flow.set('K 1', 'K 1 10000 %d' % interval)
        flow.set('F 36', 'F 36 %d' % method)
        flow.add('F 105', 'F 105 %d' % rng.choice((10, 100)))
    if c.kind == 'transient':
        flow.add('K 2', 'K 2 0 1')
    if rng.random() < 0.08 and c.kind != 'transient':
        # An inflow file that changes the flow: more of the discharge comes
        # in by one side of the inlet than by the other.
        c.inflow_skew = round(rng2.choice((rng2.uniform(0.62, 0.72), rng2.uniform(0.28, 0.38))), 3)
        c.files['inflow'] = _inflow(c)
        c.options.append(Option('flow', ['file:inflow'], ['inflow'], 'the inflow file', effect='inflow skew'))
    if c.roughness == 'bedrough':
        stage = 'sediment' if c.kind == 'sediment' else 'flow'
        # Without the file F 90 1 has no roughness to take: the twin leaves
        # both out and takes W 1's roughness, which the file's is not.
        effect = 'fall' if stage == 'flow' and c.flow_f90 else None
        c.options.append(Option(stage, ['file:bedrough', 'F 90'], ['bedrough'], 'the bedrough file (and F 90 1)',
                                effect=effect))
    # Vegetation along a bank (F 115 1, vegdata) on a share of the steady flows.
    if c.kind == 'flow' and rng2.random() < 0.12:
        c.files['vegdata'] = _vegdata(rng2, c)
        flow.add('F 115', 'F 115 1')
        c.new_options.append(Option('flow', ['F 115', 'file:vegdata'], ['vegdata'], 'the vegetation (F 115 1, vegdata)',
                                    effect='fall up'))
    c.flow = flow


def _draw_sediment(rng, rng2, c):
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
    if surface and c.surface == 'rigid':
        # The guide's sediment run takes its flow's surface lines (F 36 0,
        # G 6, G 26, F 91); a rigid-lid flow has none, and G 26 alone makes
        # another grid of a plan reach than the flow's, whose result the
        # run then refuses (the draw of the stream is kept).
        surface = False
        sed.set('K 1', 'K 1 %d' % steps)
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
        # F 103 2 lets the bed forms grow from none over hours: after a run of
        # an hour or less they stand below the equilibrium of the twin.
        c.options.append(Option('sediment', [key], [key], form, sand=True,
                                effect='forms' if form == 'F 103 2' else None))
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
        # F 413 2 and 3 hold the sections in the main flow loop, which the
        # depth-averaged drivers refuse with them: F 413 1 there (the draw
        # is kept, so that every other draw of the seed stays as it was).
        if c.driver in (1, 3):
            f413 = 1
        sed.add('F 413', 'F 413 %d' % f413)
        c.options.append(Option('sediment', ['F 413'], ['F 413'], 'F 413 %d' % f413))
    vtk = rng.random() < 0.5
    sed.add('F 329', 'F 329 1 1 0 0 0 %s 0 0 0 0 0 0 0 0 1' % ('1 1' if vtk else '0 0'))
    if vtk:
        sed.add('G 24', 'G 24 5 z 0 0 s 0 0 c 1 1 r 0 0 m 0 0')
    c.surface_updates_due = surface
    c.surface_every = every if surface else 0
    c.sediment_relax = 0.3
    if surface:
        i, j = _reference_column(c)
        # G 6's relaxation off the guide's 0.3 on a share of the runs.
        c.sediment_relax = pick(rng2, [(0.3, 3), (0.5, 1), (0.7, 1)])
        sed.add('F 36', 'F 36 0')
        sed.add('G 6', 'G 6 1 0 0 %g 1.0' % c.sediment_relax)
        sed.add('F 91', 'F 91 %d %d' % (i, j))
        sed.add('G 26', 'G 26 1 1')
        c.options.append(Option('sediment', ['F 36', 'G 6', 'F 91', 'G 26'], ['F 36', 'G 6', 'G 26', 'surface'],
                                'the surface lines (F 36 0, G 6, F 91, G 26)'))
    # A feed of a given concentration by `inspace` (A 1, B per size: a
    # concentration constant over the depth) on a share of the clear feeds.
    c.inspace = None
    if feed == 'clear' and rng2.random() < 0.4:
        c.inspace = [round(log_uniform(rng2, 1e-5, 1e-4), 7) for _ in c.sand]
        c.files['inspace'] = 'A 1\n' + ''.join('B %d %.4e 0 0 0 0 0 0 0 0 0\n' % (n, v)
                                              for n, v in enumerate(c.inspace, 1))
        c.new_options.append(Option('sediment', ['file:inspace'], ['inspace'], 'the inspace file', effect='feed'))
    # Sand dumped on the bed (F 386 1, `bagger`: a window of columns, a
    # thickness over a span of the run) on a share of the runs.
    c.bagger = None
    if rng2.random() < 0.12:
        i1 = 2 + rng2.randint(c.nx // 4, c.nx // 2)
        i2 = min(i1 + rng2.randint(1, 3), c.nx)
        j1 = 2 + rng2.randint(0, max(c.ny - 2, 0))
        j2 = min(j1 + 1, c.ny + 1)
        # The times on the steps' ends, or half a step off them.
        off = rng2.choice((0.0, 0.5))
        t1 = round(c.dt * (rng2.randint(1, steps // 4) + off), 1)
        t2 = round(t1 + c.dt * rng2.randint(2, steps // 2), 1)
        thick = round(rng2.uniform(0.01, 0.04) * (c.depth if c.geometry == 'flume' else 1.0), 4)
        c.bagger = (t1, t2, i1, i2, j1, j2, thick)
        fractions = ' '.join('%.2f' % (1.0 / len(c.sand)) for _ in c.sand)
        c.files['bagger'] = 'T %g %g\nN %d %d %d %d\nZ %g\nF %s\n' % (t1, t2, i1, i2, j1, j2, thick, fractions)
        sed.add('F 386', 'F 386 1 5')
        c.new_options.append(Option('sediment', ['F 386', 'file:bagger'], ['bagger'], 'the dump (F 386 1, bagger)'))
    # Stones followed over the bed (F 424 1, `tracer`: "P x y z") on a share
    # of the runs: the stones' file is read at the first step.
    if rng2.random() < 0.1:
        stones = []
        for _ in range(rng2.randint(2, 5)):
            s = rng2.uniform(0.2, 0.6) * c.length
            y = plan_width(c, s) * rng2.uniform(-0.3, 0.3) if c.plan != 'straight' else c.width * rng2.uniform(0.2, 0.8)
            x, yy = plan_point(c, s, y)
            stones.append('P %.3f %.3f %.4f' % (x, yy, plan_bed(c, s, y) if c.plan != 'straight' else _bed(c, s)))
        c.files['tracer'] = '\n'.join(stones) + '\n'
        sed.add('F 424', 'F 424 1')
    c.sediment = sed


def _draw_transient(rng, rng2, c):
    c.wave_setting = pick(rng, [('flood wave', 3), ('flood wave, level outlet', 2), ('pressure rule', 1)])
    c.wave_dt = rng.choice((0.5, 1.0, 1.0, 2.0))
    c.wave_inner = rng.choice((20, 30))
    c.wave_steps = int(rng.choice((120, 160, 200)) / c.wave_dt)
    c.wave_peak = round(rng.uniform(1.3, 2.0), 2)
    c.wave_rise = float(rng.choice((30, 60)))
    c.wave_start = float(rng.choice((20, 40)))
    c.wave_lag = float(rng.choice((10, 25))) if c.wave_setting == 'flood wave' else 0.0
    # The series: the wave, or (prescribed outflow) an inflow that falls to a
    # tenth while the outflow series holds the base discharge: it drains the
    # reach (docs/running-a-case.md, when a run stops on an error).
    c.series = 'wave'
    if c.wave_setting == 'flood wave' and rng2.random() < 0.3:
        c.series = 'draining'
        c.drain_to = round(rng2.uniform(0.05, 0.15), 3)
    # Sand in the wave: the sediment run (letter S) through the series.
    c.wave_sediment = c.wave_setting != 'pressure rule' and rng2.random() < 0.35
    wave = Control('Sweep seed %d: %s in a %.0f m flume' % (c.seed, c.wave_setting, c.length))
    wave.add('F 2', 'F 2 %s' % ('YROSHX' if c.wave_sediment else 'YRWX'))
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
    if c.wave_sediment:
        d = log_uniform(rng2, 0.0002, 0.001)
        ws, theta, _ = sand_figures(d, c.depth, c.slope)
        c.grain = d
        c.sand = [(d, ws, theta)]
        c.wave_concentration = round(pick(rng2, [(0.0, 1), (log_uniform(rng2, 1e-5, 1e-4), 1)]), 7)
        for key, line in (('S 1', 'S 1 %.6f %.5f' % (d, ws)), ('N 1', 'N 0 1 1.0'), ('F 37', 'F 37 2'),
                          ('F 60', 'F 60 1 0'), ('F 90', 'F 90 4'), ('F 103', 'F 103 2'),
                          ('F 11', 'F 11 2.65 %.4f' % theta), ('F 26', 'F 26 0.6'), ('F 106', 'F 106 0.01'),
                          ('F 329', 'F 329 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 1')):
            wave.add(key, line)
    c.wave = wave


def hydrograph(c, t):
    s = t - c.wave_start
    if getattr(c, 'series', 'wave') == 'draining':
        # Down to drain_to of the discharge over 20 s, and held there.
        f = min(max(s / 20.0, 0.0), 1.0)
        return c.discharge * (1.0 - (1.0 - c.drain_to) * f)
    if s <= 0 or s >= 2 * c.wave_rise:
        return c.discharge
    rise = s if s < c.wave_rise else 2 * c.wave_rise - s
    return c.discharge * (1.0 + (c.wave_peak - 1.0) * rise / c.wave_rise)


def outflow_series(c, t):
    """The outflow group's series: the inflow's `wave_lag` later, the base
    discharge with the level outlet and while the reach drains."""
    if 'level outlet' in c.wave_setting or getattr(c, 'series', 'wave') == 'draining':
        return c.discharge
    return hydrograph(c, t - c.wave_lag)


def timei(c, outlet_level):
    """The series of `timei`: the inflow (rising to its peak and back, or
    draining), the outflow (see outflow_series), and with sand the
    concentration fed at the inflow."""
    times = {0.0, c.wave_start, c.wave_start + c.wave_rise, c.wave_start + 2 * c.wave_rise}
    if getattr(c, 'series', 'wave') == 'draining':
        times = {0.0, c.wave_start, c.wave_start + 20.0}
    if c.wave_lag:
        times |= {t + c.wave_lag for t in list(times)}
    times.add(100000.0)
    lines = []
    for t in sorted(times):
        line = 'I %g %.6f %.6f %.5f %.5f' % (t, hydrograph(c, t), outflow_series(c, t), outlet_level, outlet_level)
        if getattr(c, 'wave_sediment', False):
            line += ' %.4e' % c.wave_concentration
        lines.append(line)
    return '\n'.join(lines) + '\n'
