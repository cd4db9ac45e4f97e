"""The properties every run of the sweep must keep. Each check measures what
it judges from the files the runs wrote (or a twin run) and holds it to a
bound of bands.py; a log line may widen a bound only by what it quantifies.
Each check function takes the runs it needs and returns a list of failures;
an empty list is a pass. A figure a check cannot measure (no sand moved, a
refused twin, an ask too small to tell two runs apart) is a failure of the
draw, said with the check it could not make. Figures go to `figures` for
the sweep's summary."""

import math
import re

import bands
import case_files
import case_maker

# The table of checks: number, what it judges, the bound, where the bound
# comes from (bands.py holds the figures with their sources).
CHECKS = [
    (1, 'a run that ends 0 wrote only finite numbers', 'no NaN or Inf in any file it wrote, the log too',
     'a number'),
    (2, '"Solution converged" means settled', 'the continuation from koosurf.t and result.end converges and moves '
     'no wet grid point by more than the run\'s surface tolerance; a twin that differs in a setting of the surface '
     'method or the solver lines settles within the two tolerances and the heads the two criteria leave open',
     'docs/running-a-case.md, convergence with a moving water surface; bands.CRITERION'),
    (3, 'no silent no-op: an option the sweep added acts', 'the twin without it writes other bits; a bedrough '
     'file moves the fall by a fifth of what the rough-channel law gives at least, an inflow file leans the first '
     'section by half its lean at least, inspace feeds c Q T within 1 %; a line that names the option and says it '
     'has no effect (and that the twin\'s log lacks) excuses same bits', 'bands.ROUGHNESS_SHOWS, INFLOW_SKEW_SHOWS, '
     'FEED'),
    (4, 'a sediment run\'s books', 'in + dumped - out - bed (bedres.t) - suspended (con2res.new, unstruc) within '
     '0.1 % of the sand moved, widened only by the open mass the end line names; the table\'s outflow at least the '
     'last step\'s (outlet cells\' concentration x water x 2.65 x F 33); every due surface update made or counted',
     'mass conservation; bands.BALANCE, LAST_STEP_OUTFLOW'),
    (5, 'the discharge through every cross-section', 'within the driver\'s band; a written flow the log says '
     'leaves the band does so by no more than the section\'s area changed', 'docs/verification.md, docs/limits.md'),
    (6, 'F 68 0, 1 and 3', 'each driver\'s energy slope against the rough-channel law (0.64 to 1.56), the loads of '
     'F 68 1 and 3 within a factor 2 of F 68 0\'s (F 68 3\'s above it by the depth-mean carriage of F 68 0\'s sand)',
     'docs/solver-settings.md (the start rule), the transport formulas\' scatter, the flux of c u over the depth'),
    (7, 'half and double the time step', 'the load within 5 %, widened only by the shares the logs name',
     'docs/first-sediment-case.md'),
    (8, 'a run that ends otherwise than 0 says why', 'the last line names the file and line, or the stage and what '
     'to change; stderr says it too', 'the README\'s exit table'),
    (9, 'a damaged value, a value out of range or a mistyped record letter is refused', 'the file, the line (and '
     'the value) in the log\'s last lines and stderr, before anything is computed; a letter may instead be warned '
     'with its file and line', 'docs/running-a-case.md, when a case file is refused'),
    (10, 'runs that follow one another start on what the last one left', 'the flow again on the moved bed '
     'converges; a killed sediment run continued ends within 1e-6 m of the run not stopped; letter U equals letter '
     'Y within the criterion and its continuation starts converged; another case\'s result is refused naming the '
     'file', 'docs/first-sediment-case.md, docs/running-a-case.md (continuing a run)'),
    (11, 'a transient run\'s water balance', 'a line every step; the stored water within 0.1 % of what came in of '
     'the sum of (in - out) x F 17; a prescribed outflow lets out its series within 1 % or the run says the group '
     'is dry and does not end 0', 'docs/unsteady-runs.md, docs/running-a-case.md'),
    (12, 'F 1 D and threads change no answer', 'F 1 D: the same exit and the same bits of every result file; two '
     'threads: the same exit and the same answer within the criterion', 'docs/running-a-case.md (threads), '
     'tests/README.md'),
    (13, 'G 6\'s relaxation in a sediment run', 'the surface with 0.3 stands at least half of (1 - 0.3)^n of the ask '
     'from where 1.0 puts it (n updates), where that is 5 mm or more', 'docs/running-a-case.md (G 6\'s fourth '
     'value)'),
]
ALL_CHECKS = {n for n, *_ in CHECKS}

# The case files a message may name.
CASE_FILES = ('control', 'koosurf', 'geodata', 'timei', 'cyclic', 'inflow', 'inspace', 'bedrough', 'unstruc',
              'result', 'resultb', 'bedres', 'con2res', 'fracres', 'compres', 'alldata', 'koordina', 'koomin',
              'koomink', 'vegdata', 'tracer', 'bagger', 'wlinit', 'alpha1', 'interpol', 'cohesion')


class Failure:
    def __init__(self, check, run, text, draw=False):
        self.check = check
        self.run = run
        self.text = text
        # A figure the check could not measure: the draw's failure.
        self.draw = draw

    def __str__(self):
        if self.draw:
            return 'draw, check %d (%s): not measured: %s' % (self.check, self.run, self.text)
        return 'check %d (%s): %s' % (self.check, self.run, self.text)


def not_measured(check, run, text):
    return [Failure(check, run, text, draw=True)]


# Check 1: a run that ends 0 wrote only finite numbers.

def finite_numbers(run):
    if run.exit != 0:
        return []
    for name in run.written:
        found = case_files.non_finite(run.path(name))
        if found:
            return [Failure(1, run.name, 'exit 0, but "%s" line %d holds a number that is not finite: %s'
                            % (name, found[0], found[1]))]
    return []


# Check 2: a converged steady run is settled.

def wet_levels(points):
    return {k: v[3] for k, v in points.items() if v[3] - v[2] > 1e-3}


def largest_move(before, after):
    a, b = wet_levels(before), wet_levels(after)
    moves = [(abs(b[k] - a[k]), k) for k in a if k in b]
    return max(moves) if moves else (0.0, None)


def tolerance_of(run):
    # A run whose surface does not move logs no tolerance: the docs' 1 mm.
    t = case_files.surface_tolerance(run.log)
    return t if t is not None else bands.SURFACE_TOLERANCE_DEFAULT


def continued_sediment(run, continued):
    """A sediment run that went through its steps is continued from its own
    result.end, bedres.t, con2res.new and fracres.new."""
    if run.exit != 0 or continued.exit in (0, 3):
        return []
    return [Failure(2, continued.name, 'the sediment run ended 0; its continuation from its own files ends %d: %s'
                    % (continued.exit, case_files.last_line(continued.log)[:200]))]


def settled(run, continued):
    if not run.converged():
        return []
    if not continued.converged():
        return [Failure(2, continued.name, 'the run ended "Solution converged" (exit 0), its continuation from '
                        'its koosurf.t and result.end ends %d: %s' % (continued.exit, case_files.last_line(continued.log)))]
    tol = tolerance_of(run)
    try:
        move, where = largest_move(case_files.read_grid_points(run.path('koosurf.t')),
                                   case_files.read_grid_points(continued.path('koosurf.t')))
    except (OSError, case_files.FileError, ValueError) as e:
        return [Failure(2, continued.name, 'koosurf.t not readable: %s' % e)]
    if move > tol:
        return [Failure(2, continued.name, 'the continuation moved wet grid point %s by %.4f m, more than the '
                        'tolerance %.5f m the run logged' % (where, move, tol))]
    return []


def criterion_head(run):
    """The head the flow's convergence criterion leaves open (bands.py):
    CRITERION x the mean x the largest cell speed of result.end / g."""
    speeds = [math.sqrt(v[0] ** 2 + v[1] ** 2 + v[2] ** 2)
              for v in case_files.cell_values(run.path('result.end')).values()]
    if not speeds:
        return 0.0
    return bands.CRITERION * (sum(speeds) / len(speeds)) * max(speeds) / bands.GRAVITY


def surfaces_apart(run, twin):
    """The largest distance of the two runs' settled surfaces at a wet grid
    point, the two tolerances with the heads the two criteria leave open,
    and the point."""
    tol = tolerance_of(run) + tolerance_of(twin) + criterion_head(run) + criterion_head(twin)
    move, where = largest_move(case_files.read_grid_points(run.path('koosurf.t')),
                               case_files.read_grid_points(twin.path('koosurf.t')))
    return move, tol, where


def same_settled_surface(run, twin, option, check=2):
    """Two converged runs of one reach that differ only in a setting of the
    surface method (or in the solver lines) settle within the tolerance of
    each other's surface."""
    if not (run.converged() and twin.converged()):
        return []
    try:
        move, tol, where = surfaces_apart(run, twin)
    except (OSError, case_files.FileError, ValueError) as e:
        return [Failure(check, twin.name, 'koosurf.t not readable: %s' % e)]
    if move > tol:
        return [Failure(check, run.name, 'converged with %s and without it, the settled surfaces stand %.4f m apart '
                        'at grid point %s, more than the two tolerances and what the criterion leaves open (%.5f m): '
                        'one of them is not settled'
                        % (option.label, move, where, tol))]
    return []


# The fall of a reach: the water level's between the inflow and the outflow
# lines (the mean over each line), or under a rigid lid the pressure's as a
# head (the mean over the first and the last column of cells).

def reach_fall(run, rigid):
    points = case_files.read_grid_points(run.path('koosurf.t'))
    first, last = min(i for i, _ in points), max(i for i, _ in points)

    def level(i):
        v = [p[3] for (a, b), p in points.items() if a == i]
        return sum(v) / len(v)
    fall = level(first) - level(last)
    if not rigid:
        return fall
    grid = case_files.Grid(run.path('unstruc'))
    cells = case_files.cell_values(run.path('result.end'))
    by_x = {}
    for c in range(1, grid.ncells + 1):
        if c not in cells:
            continue
        x = round(sum(grid.px[p] for p in grid.cell_points[c]) / 8.0, 3)
        by_x.setdefault(x, []).append(cells[c][5])
    xs = sorted(by_x)
    mean = lambda v: sum(v) / len(v)
    return fall + (mean(by_x[xs[0]]) - mean(by_x[xs[-1]])) / 9810.0


# Check 3: an option the sweep added is not a silent no-op.

# The logs: ravavu and the logs beside it (ravavu.bed, ravavu-t).
RESULT_FILES_IGNORED = ('ravavu',)


def is_log(name):
    return name.startswith('ravavu')
# A line that says an option has no effect (and why).
NO_EFFECT = re.compile(r'no effect|not used|not take|does not act|ignored|changes nothing|does not bind|is not read|'
                       r'has nothing to|not apply', re.IGNORECASE)


def same_results(run, twin):
    # A transient run writes its results only as P 10 schedules them: its
    # water balance lines are its record.
    if case_files.water_balance(run.log) != case_files.water_balance(twin.log):
        return False
    names = [n for n in run.written if not is_log(n)]
    if sorted(names) != sorted(n for n in twin.written if not is_log(n)):
        return False
    for n in names:
        with open(run.path(n), 'rb') as a, open(twin.path(n), 'rb') as b:
            if a.read() != b.read():
                return False
    return True


def sand_moved(run):
    table = case_files.continuity(run.log)
    return table is not None and max(abs(v) for v in table) > 1e-9


def no_effect_said(run, twin, option):
    """A line of the run's log, not of its twin's, that names the option and
    says it has no effect."""
    theirs = set(twin.log.splitlines())
    for line in run.log.splitlines():
        if line in theirs:
            continue
        if any(name in line for name in option.names) and NO_EFFECT.search(line):
            return line
    return None


def not_silent(run, twin, option, case, figures):
    # A file is read before anything is computed; a data set acts in a run
    # that went through its iterations or steps (ended 0 or 3), not in one
    # that stopped at its files or broke off at its first iterations.
    ends = (0, 3, 4) if option.keys[0].startswith('file:') else (0, 3)
    if option.limit or option.same_answer or run.exit not in ends:
        return []
    if twin.exit not in (0, 3, 4):
        return not_measured(3, twin.name, 'the twin without %s ended %d: %s' % (option.label, twin.exit,
                                                                              case_files.last_line(twin.log)[:160]))
    if option.sand and not sand_moved(run):
        return not_measured(3, run.name, 'no sand moved, so %s had nothing to act on' % option.label)
    if run.exit == twin.exit and same_results(run, twin):
        if no_effect_said(run, twin, option):
            return []
        return [Failure(3, run.name, 'with %s and without it the run writes the same bits (exit %d both) and no line '
                        'of its log says why it has no effect' % (option.label, run.exit))]
    if option.effect and run.exit == 0 and twin.exit == 0:
        return _effect(run, twin, option, case, figures)
    return []


def _effect(run, twin, option, case, figures):
    """What the option must change, measured."""
    try:
        if option.effect in ('fall', 'fall up'):
            rigid = case.surface == 'rigid'
            a, b = reach_fall(run, rigid), reach_fall(twin, rigid)
            if option.effect == 'fall up':
                figures.append(('fall with vegetation / without', 'flow', a / b if b else 0.0))
                if a <= b:
                    return [Failure(3, run.name, 'with %s the reach falls %.4f m, without it %.4f m: its drag '
                                    'raised nothing' % (option.label, a, b))]
                return []
            depth = case_maker.mean_depth(case)
            radius = case.width * depth / (case.width + 2 * depth)
            ks = case.ks
            ratio = (case_maker.rough_law_velocity_ratio(radius, ks) /
                     case_maker.rough_law_velocity_ratio(radius, ks * case.bedrough_factor)) ** 2
            bed_share = case.width / (case.width + 2 * depth)
            asked = (ratio - 1.0) * bed_share
            moved = a / b - 1.0 if b > 0 else 0.0
            figures.append(('fall moved by bedrough / the law\'s', 'flow', moved / asked if asked else 0.0))
            if moved * asked <= 0 or abs(moved) < bands.ROUGHNESS_SHOWS * abs(asked):
                return [Failure(3, run.name, 'the bedrough file (%.3g times W 1\'s roughness) moves the fall of the '
                                'reach by %+.2f %% (%.4f against %.4f m); the rough-channel law on the bed\'s share asks '
                                '%+.1f %%, of which at least %.0f %% shows' % (case.bedrough_factor, 100 * moved, a, b,
                                                                             100 * asked, 100 * bands.ROUGHNESS_SHOWS))]
            return []
        if option.effect == 'inflow skew':
            grid = case_files.Grid(run.path('unstruc'))
            points = case_files.read_grid_points(run.path('koosurf.t'))
            mine = grid.first_section(case_files.FlowResult(run.path('result.end')).fluxes, points)
            theirs = case_files.Grid(twin.path('unstruc')).first_section(
                case_files.FlowResult(twin.path('result.end')).fluxes, points)

            def high_share(faces):
                if not faces:
                    return None
                mid = 0.5 * (min(y for y, _ in faces) + max(y for y, _ in faces))
                total = sum(q for _, q in faces)
                return sum(q for y, q in faces if y > mid) / total if total else None
            a, b = high_share(mine), high_share(theirs)
            if a is None or b is None:
                return not_measured(3, run.name, 'no first section in unstruc and result.end')
            lean = case.inflow_skew - 0.5
            figures.append(('first section\'s lean / the inflow file\'s', 'flow', (a - b) / lean))
            if (a - b) / lean < bands.INFLOW_SKEW_SHOWS:
                return [Failure(3, run.name, 'the inflow file gives the side of the higher points %.3f of the '
                                'discharge; the first section carries %.3f there, %.3f without the file: less than '
                                '%.0f %% of its lean' % (case.inflow_skew, a, b, 100 * bands.INFLOW_SKEW_SHOWS))]
            return []
        if option.effect == 'forms':
            # The bed-form height, the fifth value of bedres.t's bed-cell lines.
            def median(run):
                v = sorted(cells[4] for cells in case_files.BedResult(run.path('bedres.t')).bed_cells if len(cells) > 4)
                return v[len(v) // 2] if v else 0.0
            a, b = median(run), median(twin)
            if b < bands.FORMS_LEAST:
                return not_measured(3, twin.name, 'without F 103 2 the median bed form is %.4g m: no forms to relax' % b)
            figures.append(('bed forms with F 103 2 / without', 'sediment', a / b))
            if a > bands.FORMS_RELAXED * b:
                return [Failure(3, run.name, 'with F 103 2 the median bed-form height is %.4g m, without it %.4g m: '
                                'forms grown from none in %.0f s stand at the equilibrium' % (a, b, case.steps * case.dt))]
            return []
        if option.effect == 'feed':
            table = case_files.continuity(run.log)
            seconds = case.steps * case.dt
            asked = sum(case.inspace) * case.discharge * 2650.0 * seconds
            if table is None:
                return [Failure(3, run.name, 'no continuity table')]
            figures.append(('inspace feed / c Q T', 'sediment', table[1] / asked))
            if abs(table[1] / asked - 1.0) > bands.FEED:
                return [Failure(3, run.name, 'inspace feeds %.4g (volume) at %.4g m3/s for %.0f s, %.6g kg; the table '
                                'books %.6g kg in' % (sum(case.inspace), case.discharge, seconds, asked, table[1]))]
            return []
    except (OSError, case_files.FileError, ValueError, IndexError, KeyError, ZeroDivisionError) as e:
        return [Failure(3, run.name, 'the files the measure needs cannot be read: %s' % e)]
    return []


# Check 4: a sediment run's books, and its surface updates.

def column_area(points, i, j):
    corners = [points.get(k) for k in ((i - 1, j - 1), (i, j - 1), (i, j), (i - 1, j))]
    if any(c is None for c in corners):
        return 0.0
    area = 0.0
    for a in range(4):
        x1, y1 = corners[a][0], corners[a][1]
        x2, y2 = corners[(a + 1) % 4][0], corners[(a + 1) % 4][1]
        area += x1 * y2 - x2 * y1
    return abs(area) / 2.0


def bed_mass_change(plan, bed_before, bed_after, solid, density):
    """kg of sand the bed gained: each column's mean change of its four
    corner bed levels times its plan area, at the solid fraction F 26."""
    total = 0.0
    for (i, j) in plan:
        if (i - 1, j - 1) not in plan:
            continue
        dz = 0.0
        for k in ((i - 1, j - 1), (i, j - 1), (i, j), (i - 1, j)):
            dz += bed_after[k] - bed_before[k]
        total += dz / 4.0 * column_area(plan, i, j)
    return total * solid * density


def suspended_mass(run, density):
    grid = case_files.Grid(run.path('unstruc'))
    conc = case_files.read_concentrations(run.path('con2res.new'))
    mass = 0.0
    for c in range(1, min(grid.ncells, len(conc) - 1) + 1):
        if conc[c] != 0.0:
            mass += conc[c] * grid.cell_volume(c)
    return mass * density


def last_step_outflow(run, step):
    """kg of sand the outlet cells let out in the last step, from the files:
    each one's concentration (con2res.new) times the water it lets out
    (result.end on unstruc) times 2.65 times the step."""
    grid = case_files.Grid(run.path('unstruc'))
    conc = case_files.read_concentrations(run.path('con2res.new'))
    points = case_files.read_grid_points(run.path('koosurf.t' if run.has('koosurf.t') else 'koosurf'))
    water = grid.outlet_water(case_files.FlowResult(run.path('result.end')).fluxes, points)
    return sum(conc[c] * max(w, 0.0) for c, w in water.items() if c < len(conc)) * 2.65 * step


OPEN_STEPS = re.compile(r'left the books of (\d+) of (\d+) steps open .*?the largest \(step \d+\) by ([0-9.eE+-]+) kg')
LEFT_OUT = re.compile(r'closed only counting the bed changes .*?\(([0-9.eE+-]+) kg in all\)')


def books(run, plan, bed_before, suspended_before, solid, density, figures, driver, step, dumped=0.0):
    """The sand in (and dumped) and out of the log's table, the bed from the
    written grid and the suspended sand from con2res.new close within 0.1 %
    of the sand the run moved, widened only by the open mass the end line
    names; the table's outflow holds at least the last step's, measured.
    Returns (failures, suspended mass at the end)."""
    out = []
    table = case_files.continuity(run.log)
    if table is None:
        return [Failure(4, run.name, 'no "Continuity: Bedchange ... kg, Inflow ... kg, Outflow ... kg" line')], None
    bedchange, inflow, outflow = table
    try:
        after = case_files.BedResult(run.path('bedres.t'))
        bed_after = {k: v[1] for k, v in after.points.items()}
        dbed = bed_mass_change(plan, bed_before, bed_after, solid, density)
        susp = suspended_mass(run, density)
        last = last_step_outflow(run, step)
    except (OSError, case_files.FileError, ValueError, KeyError, IndexError) as e:
        return [Failure(4, run.name, 'the written grid, flow or concentrations cannot be read: %s' % e)], None
    m = case_files.OUTFLOW_DEFECT.search(run.log)
    edge = float(m.group(1)) if m else 0.0
    gap = inflow + dumped - outflow - dbed - (susp - suspended_before) - edge
    moved = max(inflow, outflow, abs(dbed), abs(bedchange), abs(susp - suspended_before), dumped)
    # What the files resolve: the table's sums are printed with six
    # significant digits, and a cell's volume taken as its column's plan area
    # times its mean height is the program's within about 1e-5.
    # A gram is below what the bed levels of a reach resolve.
    resolution = 5e-6 * (inflow + outflow + abs(bedchange) + dumped) + 1e-5 * (susp + suspended_before) + 1e-3
    # The table's outflow holds the last step's at least.
    figures.append(('last step\'s outflow from the files / the table\'s outflow', 'F 68 %d' % driver,
                    last / outflow if outflow > 0 else (0.0 if last <= 1e-9 else 1e9)))
    if last > outflow * (1 + bands.LAST_STEP_OUTFLOW) + 1e-3:
        out.append(Failure(4, run.name, 'the outlet cells let out %.6g kg of sand in the last step (their '
                           'concentration in con2res.new times the water result.end lets out of them, times 2.65 and '
                           'F 33\'s %g s); the table books %.6g kg out over the whole run' % (last, step, outflow)))
    if moved <= 1e-6:
        return out, susp
    share = abs(gap) / moved
    figures.append(('books open (share of the sand moved)', 'F 68 %d' % driver, share))
    line = case_files.last_match(case_files.BOOKS, run.log)
    said_line = line.group(0) if line else ''
    widened = 0.0
    o = OPEN_STEPS.search(said_line)
    if o:
        widened += int(o.group(1)) * float(o.group(3))
    lo = LEFT_OUT.search(said_line)
    if lo:
        widened += float(lo.group(1))
    bound = max(bands.BALANCE * moved, resolution) + widened
    if abs(gap) > bound:
        text = ('the books open by %.4g kg, %.3f %% of the %.4g kg moved (in %.6g, dumped %.6g, out %.6g, bed from the '
                'grid %.6g, suspended %.6g to %.6g, the table\'s bed change %.6g kg)'
                % (gap, 100 * share, moved, inflow, dumped, outflow, dbed, suspended_before, susp, bedchange))
        if widened:
            text += '; the end line names %.4g kg open at most: "%s"' % (widened, said_line[:200])
        out.append(Failure(4, run.name, text))
    return out, susp


def updates_due(control_text):
    """The surface updates the sediment run's lines make due: with F 36 0,
    G 6 (first value above 0) and G 26 letting block 1 move, every K 1
    second value steps."""
    lines = {}
    for line in control_text.splitlines():
        w = line.split()
        if len(w) >= 2 and w[0] in 'FGK':
            lines['%s %s' % (w[0], w[1])] = w[2:]
    k1 = lines.get('K 1')
    if lines.get('F 36', ['0'])[0] != '0':
        # A scheduled method moves the surface every F 105 steps.
        f105 = lines.get('F 105')
        if f105 and k1 and int(f105[0]) > 0:
            return int(k1[0]) // int(f105[0])
        return 0
    g6 = lines.get('G 6')
    g26 = lines.get('G 26')
    if not g6 or float(g6[0]) <= 0 or not g26 or len(g26) < 2 or g26[1] != '1' or not k1 or len(k1) < 2:
        return 0
    steps, every = int(k1[0]), int(k1[1])
    return steps // every if every > 0 else 0


def updates_made(run):
    line = case_files.last_match(case_files.SURFACE_SUMMARY, run.log)
    m = case_files.UPDATED.search(line.group(0)) if line else None
    return (int(m.group(1)), int(m.group(2))) if m else None


def surface_updates(run, due):
    if run.exit not in (0, 3):
        return []
    line = case_files.last_match(case_files.SURFACE_SUMMARY, run.log)
    if line is None:
        return [Failure(4, run.name, 'no "Flow of the sediment steps" line')]
    said = line.group(0)
    m = case_files.UPDATED.search(said)
    if due == 0:
        if m:
            return [Failure(4, run.name, 'no update is due by its lines, the summary counts some: ' + said[:200])]
        return []
    if m is None:
        return [Failure(4, run.name, 'its lines make %d surface update%s due; the summary says: %s'
                        % (due, '' if due == 1 else 's', said[:220]))]
    made, counted = int(m.group(1)), int(m.group(2))
    out = []
    if counted != due:
        out.append(Failure(4, run.name, 'its lines make %d surface updates due, the summary counts %d' % (due, counted)))
    if made == 0 and run.exit != 3:
        out.append(Failure(4, run.name, 'none of its %d due surface updates was made, exit %d (not 3)' % (due, run.exit)))
    if made > 0 and run.exit == 3 and 'never moved' in run.log:
        out.append(Failure(4, run.name, 'the summary counts %d updates made, the run ends 3 "never moved"' % made))
    return out


# Check 5: the discharge through every cross-section.

# The end line of a sediment run: "Flow of the sediment steps: the flow of
# 20 of 20 steps ended above F 54 (0.002), the last (step 20) with 3.1e-03
# for equation 5; ..."
LAST_STEP_FLOW = re.compile(r'^Flow of the sediment steps: .*?ended above F 54 \(([0-9.eE+-]+)\), the last \(step \d+\) '
                            r'with ([0-9.eE+-]+)', re.MULTILINE)


def last_step_unconverged(run):
    m = LAST_STEP_FLOW.search(run.log)
    return bool(m) and float(m.group(2)) > float(m.group(1))


# The run's own word that the flow it wrote, the last step's, was carried onto
# the grid that step's bed change left and leaves the band there: "Warning:
# the flow written at the end, that of step 20, ... carry 0.694 to 1.000
# times the inflow's discharge (section i = 31: 0.694) ...".
WRITTEN_FLOW = re.compile(r'^Warning: the flow written at the end, that of step \d+, .*? carry ([0-9.eE+-]+) to '
                          r'([0-9.eE+-]+) times the inflow\'s discharge', re.MULTILINE)


def written_flow_said(run):
    m = WRITTEN_FLOW.search(run.log)
    return (float(m.group(1)), float(m.group(2))) if m else None


def area_change(run, start_points):
    """The largest share by which a cross-section's wet area changed over
    the run: the change of each grid point's depth (bedres.t's bed and water
    levels against the start's) across each grid line, over its area."""
    end = case_files.BedResult(run.path('bedres.t')).points
    lines = {}
    for (i, j), p in start_points.items():
        if (i, j) not in end:
            continue
        depth0 = max(p[3] - p[2], 0.0)
        depth1 = max(end[(i, j)][2] - end[(i, j)][1], 0.0)
        a = lines.setdefault(i, [0.0, 0.0])
        a[0] += depth0
        a[1] += abs(depth1 - depth0)
    return max((d / a if a > 0 else 0.0) for a, d in lines.values()) if lines else 0.0


def sections(run, stage, driver, discharge, f413, figures, start_points=None):
    try:
        grid = case_files.Grid(run.path('unstruc'))
        result = case_files.FlowResult(run.path('result.end'))
        points = case_files.read_grid_points(run.path('koosurf.t' if run.has('koosurf.t') else 'koosurf'))
    except (OSError, case_files.FileError, ValueError, IndexError) as e:
        return [Failure(5, run.name, 'the grid or the result cannot be read: %s' % e)]
    flux = grid.section_fluxes(result.fluxes, points)
    if not flux:
        return [Failure(5, run.name, 'no cross-section found in unstruc and result.end')]
    shares = sorted((v / (1000.0 * discharge), x) for (i, x), v in flux.items())
    low, high = shares[0], shares[-1]
    band = bands.SECTIONS[(stage, driver)]
    if stage == 'sediment' and f413 == 1:
        band = bands.SECTIONS_F413_1
    elif stage == 'sediment' and last_step_unconverged(run):
        # result.end holds the last step's flow, and the log says it ended
        # above F 54: its sections answer to the band the run's own watch
        # names steps outside of.
        band = bands.SECTIONS_STEP_WATCH
    key = '%s, F 68 %d' % (stage, driver)
    figures.append(('section discharge / Q', key, low[0]))
    figures.append(('section discharge / Q', key, high[0]))
    said = written_flow_said(run) if stage == 'sediment' else None
    if said:
        # Said: the shares the log gives are those the files carry (printed
        # to three decimals), and they leave the step watch's band by no
        # more than the sections' area changed over the run.
        out = []
        if abs(said[0] - low[0]) > 0.002 or abs(said[1] - high[0]) > 0.002:
            out.append(Failure(5, run.name, 'the log says the written flow carries %.3f to %.3f of the discharge, '
                               'its sections carry %.4f to %.4f' % (said[0], said[1], low[0], high[0])))
        try:
            widen = area_change(run, start_points) if start_points else 0.0
        except (OSError, case_files.FileError, ValueError, IndexError) as e:
            return out + [Failure(5, run.name, 'bedres.t cannot be read: %s' % e)]
        wide = (bands.SECTIONS_STEP_WATCH[0] - widen, bands.SECTIONS_STEP_WATCH[1] + widen)
        figures.append(('written flow said outside, low', key, low[0]))
        for share, x in (low, high):
            if not bands.within(share, wide):
                out.append(Failure(5, run.name, 'the section at x = %.2f m carries %.4f of the discharge in the flow '
                                   'written at the end; the sections\' areas changed by %.3f at most over the run, so '
                                   'the band is %s' % (x, share, widen, bands.show(wide))))
        return out[:1]
    out = []
    for share, x in (low, high):
        if not bands.within(share, band):
            out.append(Failure(5, run.name, 'the section at x = %.2f m carries %.4f of the discharge; the band for '
                               'F 68 %d (%s) is %s' % (x, share, driver, stage, bands.show(band))))
    return out[:1]


# Check 6: the same case under F 68 0, 1 and 3.

def energy_slope(run, case):
    """The energy slope over the middle of a straight reach (0.4 to 0.9 of
    its length; the flow develops from the inlet) from the run's surface,
    and the rough-channel law's at the mean depth there."""
    points = case_files.read_grid_points(run.path('koosurf.t'))
    nx = case.nx
    i1, i2 = 1 + int(0.4 * nx), 1 + int(0.9 * nx)

    def line(i):
        v = [p for (a, b), p in points.items() if a == i]
        return sum(p[3] for p in v) / len(v), sum(p[3] - p[2] for p in v) / len(v)
    (w1, h1), (w2, h2) = line(i1), line(i2)
    dx = case.length * (i2 - i1) / nx
    u1, u2 = case.discharge / (case.width * h1), case.discharge / (case.width * h2)
    measured = (w1 - w2 + (u1 * u1 - u2 * u2) / (2 * case_maker.G)) / dx
    h = 0.5 * (h1 + h2)
    u = case.discharge / (case.width * h)
    radius = case.width * h / (case.width + 2 * h)
    ks = case.ks * (case.bedrough_factor if case.roughness == 'bedrough' and case.flow_f90 else 1.0)
    law = (u / case_maker.rough_law_velocity_ratio(radius, ks)) ** 2 / (case_maker.G * radius)
    return measured, law


def driver_friction(run, driver, case, figures):
    if not run.converged():
        return []
    try:
        measured, law = energy_slope(run, case)
    except (OSError, case_files.FileError, ValueError, ZeroDivisionError) as e:
        return [Failure(6, run.name, 'koosurf.t not readable: %s' % e)]
    ratio = measured / law
    figures.append(('energy slope / the rough-channel law\'s', 'F 68 %d' % driver, ratio))
    if not bands.within(ratio, bands.FRICTION_SLOPE):
        return [Failure(6, run.name, 'under F 68 %d the energy slope over the middle of the reach is %.4g, the '
                        'rough-channel law gives %.4g at its depth (%.3f times; the band is %s)'
                        % (driver, measured, law, ratio, bands.show(bands.FRICTION_SLOPE)))]
    return []


def load_of(run):
    table = case_files.continuity(run.log)
    return table[2] if table else None


# The end line of a run whose bed roughness alternated from step to step.
ROUGHNESS_CYCLE = re.compile(r'^Bed roughness: it alternated from step to step in \d+ steps', re.MULTILINE)


def roughness_alternated(run):
    return bool(ROUGHNESS_CYCLE.search(run.log))


# The simulated time a run's log reaches ("Time: 2400.000000 seconds").
RUN_TIME = re.compile(r'^Time: ([0-9.eE+-]+) seconds', re.MULTILINE)


def run_time(run):
    times = RUN_TIME.findall(run.log)
    return float(times[-1]) if times else None


def depth_mean_carriage(run):
    """The flux of the run's sand (con2res.new) carried at each column's
    depth-mean velocity over its flux at the cells' own velocities
    (result.end), along each column's mean direction; 1.0 when unknown."""
    try:
        grid = case_files.Grid(run.path('unstruc'))
        vel = case_files.cell_values(run.path('result.end'))
        conc = case_files.read_concentrations(run.path('con2res.new'))
    except (OSError, case_files.FileError, ValueError, IndexError):
        return 1.0
    columns = {}
    for c, v in vel.items():
        if c >= len(conc):
            continue
        pts = grid.cell_points[c]
        zs = sorted(grid.pz[p] for p in pts)
        key = (round(sum(grid.px[p] for p in pts) / 8, 3), round(sum(grid.py[p] for p in pts) / 8, 3))
        columns.setdefault(key, []).append((sum(zs[4:]) / 4 - sum(zs[:4]) / 4, v[0], v[1], conc[c]))
    mean_carried = own = 0.0
    for cells in columns.values():
        depth = sum(h for h, *_ in cells)
        if depth <= 0:
            continue
        u = sum(h * a for h, a, _, _ in cells) / depth
        v = sum(h * b for h, _, b, _ in cells) / depth
        speed = math.hypot(u, v)
        if speed <= 0:
            continue
        mean_carried += sum(h * c for h, _, _, c in cells) * speed
        own += sum(h * c * (a * u + b * v) / speed for h, a, b, c in cells)
    return max(mean_carried / own, 1.0) if own > 0 else 1.0


def driver_loads(base, other, driver, figures, discharge, label=None):
    """The load of `other` against F 68 0's `base` within a factor 2 (F 68
    3's above it by the depth-mean carriage of F 68 0's sand, bands.py);
    with a label the ratio is only kept as a figure under it."""
    if base.exit != 0 or other.exit != 0:
        return []
    a, b = load_of(base), load_of(other)
    seconds = run_time(base)
    if a is None or b is None or not seconds or discharge <= 0:
        return []
    # F 68 0's sand per m3 of water that left (g/m3, mg/l).
    concentration = 1000.0 * a / (discharge * seconds)
    if a < bands.DRIVER_LEAST_LOAD or concentration < bands.DRIVER_LEAST_CONCENTRATION:
        if label:
            return []
        return not_measured(6, other.name, 'F 68 0 let out %.4g kg (%.3g g/m3): a bed at its threshold, whose ratio '
                            'is no measure of the drivers\' transport' % (a, concentration))
    ratio = b / a
    if label:
        figures.append(('load / F 68 0\'s, %s' % label, 'F 68 %d' % driver, ratio))
        return []
    figures.append(('load / F 68 0\'s', 'F 68 %d' % driver, ratio))
    band, why = bands.LOAD_RATIO, ''
    if driver == bands.LOAD_RATIO_DEPTH_MEAN_DRIVER and ratio > band[1]:
        carriage = depth_mean_carriage(base)
        band = (band[0], band[1] * carriage)
        why = (' (%g x %.3f, the flux of F 68 0\'s sand carried at each column\'s mean velocity over its flux at '
               'the cells\' own)' % (bands.LOAD_RATIO[1], carriage))
    if not bands.within(ratio, band):
        return [Failure(6, other.name, 'F 68 %d carries %.3f times the load of F 68 0 (%.6g against %.6g kg); the '
                        'band is %s%s' % (driver, ratio, b, a, bands.show(band), why))]
    return []


# Check 7: half and double the time step.

# The lines that say the load follows the step, with what they quantify.
LAYER_BOUND = re.compile(r'active layer limited the erosion of (\d+) of (\d+) bed cells')
RECIRCULATION_LAG = re.compile(r'^Recirculation: each step feeds back .*?, ([0-9.]+) % of the [0-9.eE+-]+ kg in '
                               r'suspension', re.MULTILINE)
ROUGHNESS_LAG = re.compile(r'^Load of the steps: .*? in the last step by up to ([0-9.eE+-]+) %', re.MULTILINE)


def step_widening(log, factor):
    """The share by which the lines of a run's log let its load follow the
    step `factor` times as long."""
    w = 0.0
    m = LAYER_BOUND.search(log)
    if m and int(m.group(2)) > 0:
        # The limited cells' erosion is a thickness a step.
        w += int(m.group(1)) / int(m.group(2)) * abs(1.0 / factor - 1.0)
    m = RECIRCULATION_LAG.search(log)
    if m:
        w += float(m.group(1)) / 100.0 * abs(factor - 1.0)
    m = ROUGHNESS_LAG.search(log)
    if m:
        w += float(m.group(1)) / 100.0 * abs(factor - 1.0)
    return w


def time_step(base, run, label, factor, figures):
    if base.exit != 0 or run.exit != 0:
        return []
    a, b = load_of(base), load_of(run)
    if a is None or b is None:
        return []
    if a < bands.LEAST_LOAD:
        return not_measured(7, run.name, 'the run let out %.4g kg: no load to compare' % a)
    change = b / a - 1.0
    figures.append(('load change', label.split(' (')[0], change))
    widened = max(step_widening(base.log, factor), step_widening(run.log, factor))
    if abs(change) <= bands.TIME_STEP + widened:
        return []
    return [Failure(7, run.name, 'with %s the load is %.6g kg against %.6g kg (%+.1f %%); the bound is %.1f %%%s'
                    % (label, b, a, 100 * change, 100 * (bands.TIME_STEP + widened),
                       ' (widened by %.1f %% by the lines that say the load follows the step)' % (100 * widened)
                       if widened else ', and no line of the logs quantifies why the load follows the step'))]


# Check 8: a run that ends otherwise than 0 says why, in its log's last line
# and on stderr.

ADVICE = re.compile(r'\b(use|give|add|remove|lower|raise|increase|decrease|set|change|check|copy|put|make|take|'
                    r'leave|write|delete|replace|choose|try|keep|move|specify|rename|reduce|shorten|lengthen|'
                    r'starts? (it|the|from|again|a|on)|run (it|the|again|with))\b', re.IGNORECASE)
STAGE = re.compile(r'\b(flow|surface|sediment|grid|step|iteration|iterations|converged|letter|level|discharge|'
                   r'continuity|bed|time series|reference|group|face|faces|cell|cells)\b', re.IGNORECASE)
RESIDUAL_PLACE = re.compile(r'The residual of equation \d+ is largest in cell \d+')
DUMP = re.compile(r'^(Iter:|Cont:|Max residual|Largest residual|Written from|Debugging|Have checked|[-+0-9.eE\s,]+$)')


# The program's own words that take a file's name for a part of the flow
# ("a cell of inflow group 1 (the group's discharge and inflow k and
# epsilon)"): they name no file.
NOT_A_FILE = re.compile(r"\binflow (group|groups|k|cell|cells|face|faces|column|columns|discharge)\b")


def files_named(text):
    # A line that quotes its file names names only those: "The result file
    # 'resultb' ..." names no file "result".
    quoted = [n for n in CASE_FILES if "'%s'" % n in text]
    if quoted:
        return quoted
    text = NOT_A_FILE.sub(' ', text)
    return [n for n in CASE_FILES if re.search(r"(?<![A-Za-z_.])'?%s'?(?![A-Za-z_])" % re.escape(n), text)]


def says_why(run, before):
    if run.exit == 0 or run.timed_out or run.killed:
        return []
    if run.exit < 0:
        return [Failure(8, run.name, 'ended by signal %d (the log\'s last line: "%s")'
                        % (-run.exit, case_files.last_line(run.log)[:160]))]
    out = []
    last = case_files.last_line(run.log)
    lines = [l.strip() for l in run.log.splitlines() if l.strip()]
    # A value or data set a reader refuses: its file and line, then the
    # reader's message, which may take two lines of its own.
    for k in (2, 3):
        if len(lines) >= k and re.match(r'In (the control file|\S+), line \d+', lines[-k]):
            last = ' '.join(lines[-k:])
            break
    # A steady run that reached its limit ends with its verdict, then the
    # cell where the largest residual stayed: the two say it together.
    # stderr carries the verdict.
    said = last
    if len(lines) >= 2 and RESIDUAL_PLACE.match(lines[-1]) and lines[-2].startswith('Solution not converged'):
        said = lines[-2]
        last = ' '.join(lines[-2:])
    named = files_named(last)
    # A file that is missing is named with that, one that is damaged with
    # its line (or the grid point it lacks).
    missing = re.search(r'not found|can ?not open|not been able to open|no such|missing|not used', last, re.IGNORECASE)
    by_line = bool(named) and (missing or re.search(r'\bline:? \d+|grid point|\(\d+, ?\d+\)', last, re.IGNORECASE))
    # What to change: a verb of advice that is not the stage word itself.
    stage = STAGE.search(last)
    advice = stage and any(m.start() != stage.start() for m in ADVICE.finditer(last))
    if not last:
        out.append(Failure(8, run.name, 'exit %d with an empty log' % run.exit))
    elif DUMP.match(last) or not (by_line or advice):
        out.append(Failure(8, run.name, 'exit %d, the log\'s last line names neither the file and line nor the stage '
                           'and what to change: "%s"' % (run.exit, last[:200])))
    # A file the folder does not hold is named rightly when the message
    # says it is missing; otherwise the cause lies elsewhere.
    absent = [n for n in named if n not in before and n != 'control' and not missing]
    if absent:
        out.append(Failure(8, run.name, 'exit %d, the log\'s last line names "%s", which the case folder does not '
                           'hold: "%s"' % (run.exit, absent[0], last[:200])))
    err = run.stderr.strip()
    if not err:
        out.append(Failure(8, run.name, 'exit %d with nothing on stderr (the log\'s last line: "%s")'
                           % (run.exit, last[:160])))
    elif last and said not in err and not any(n in err for n in named):
        out.append(Failure(8, run.name, 'exit %d, stderr does not say what the log\'s last line says: "%s"'
                           % (run.exit, err.splitlines()[-1][:160])))
    return out


# Check 9: a damaged value is refused with the file, the line and its text; a
# value out of range likewise; a mistyped record letter refused or warned with
# its file and line.

def refused(run, damage):
    name, lineno, text = damage['file'], damage['line'], damage['text']
    if run.timed_out:
        return [Failure(9, run.name, 'the run with %s did not end' % damage['what'])]
    tail = ' '.join(('\n'.join(run.log.splitlines()[-3:]) + '\n' + run.stderr).split())
    line_named = re.compile(r'\bline:? %d\b' % lineno)
    if damage.get('letter') and run.exit == 0:
        # A record read as the end of the data is said once with its line.
        for line in run.log.splitlines():
            if name in line and line_named.search(line):
                return []
        return [Failure(9, run.name, '%s: read without a word naming its file and line, exit 0' % damage['what'])]
    if run.exit != 0:
        missing = []
        if name not in tail:
            missing.append('the file')
        if not line_named.search(tail):
            missing.append('the line number %d' % lineno)
        if text and not damage.get('letter') and text not in tail:
            missing.append('its text "%s"' % text)
        if not missing:
            return []
        return [Failure(9, run.name, '%s: exit %d, the end names not %s: "%s"'
                        % (damage['what'], run.exit, ', '.join(missing), case_files.last_line(run.log)[:200]))]
    return [Failure(9, run.name, '%s: read without a word, exit 0' % damage['what'])]


# Check 10: runs that follow one another.

def flow_again(flow, again):
    """The flow again on the bed the sediment run left converges, as the
    flow it continues did."""
    if not flow.converged() or again.converged():
        return []
    before, after = case_files.grid_cells(flow.log), case_files.grid_cells(again.log)
    cells = ''
    if before and after:
        cells = ' (its first grid %d cells, the flow run\'s %d%s)' % (after[0], before[-1],
                                                                     ': the cell count changed' if after[0] != before[-1]
                                                                     else '')
    first = case_files.first_residual(again.log)
    return [Failure(10, again.name, 'the flow again on the bed the sediment run left (letter R with bedres) ends %d%s, '
                    'its first iteration\'s largest residual %s: %s'
                    % (again.exit, cells, '%.3g' % first if first is not None else 'not logged',
                       case_files.last_line(again.log)[:200]))]


def killed_continued(main, killed, continued, info):
    """A sediment run killed half way and continued from its last series
    files ends on the bed of the run that was not stopped."""
    if main.exit != 0:
        return []
    if not killed.killed:
        return not_measured(10, killed.name, 'the run ended (exit %s) before the kill' % killed.exit)
    if info.get('missing'):
        return [Failure(10, killed.name, 'killed after step %s: %s' % (info.get('step'), info['missing']))]
    if continued.exit != 0:
        return [Failure(10, continued.name, 'the run killed after step %d, continued from %s for %d steps, ends %d: %s'
                        % (info['step'], ', '.join(info['files']), info['steps'], continued.exit,
                           case_files.last_line(continued.log)[:200]))]
    try:
        a = case_files.BedResult(main.path('bedres.t')).points
        b = case_files.BedResult(continued.path('bedres.t')).points
    except (OSError, case_files.FileError, ValueError) as e:
        return [Failure(10, continued.name, 'bedres.t not readable: %s' % e)]
    gap, where = max((abs(b[k][1] - a[k][1]), k) for k in a if k in b)
    moved = max(abs(v[4]) for v in a.values())
    if gap > bands.KILLED_BED:
        return [Failure(10, continued.name, 'killed after step %d and continued from %s, the bed ends %.3g m from the '
                        'run not stopped at grid point %s (bound %g m; the bed moved up to %.3g m)'
                        % (info['step'], ', '.join(info['files']), gap, where, bands.KILLED_BED, moved))]
    return []


def same_answer(run, twin, rigid, check, what):
    """Two converged runs of one case: free surface, every wet grid point
    within the two surface tolerances and the heads the criteria leave
    open; rigid lid, each cell's velocity
    within 1 % of the mean velocity and the pressure fall within the
    criterion."""
    try:
        if not rigid:
            move, tol, where = surfaces_apart(run, twin)
            if move > tol:
                return [Failure(check, twin.name, '%s: the surfaces stand %.4f m apart at grid point %s, more than the '
                                'two tolerances and what the criterion leaves open (%.5f m)' % (what, move, where, tol))]
            return []
        a = case_files.cell_values(run.path('result.end'))
        b = case_files.cell_values(twin.path('result.end'))
        if len(a) != len(b):
            return [Failure(check, twin.name, '%s: %d cells against %d' % (what, len(b), len(a)))]
        mean = sum(math.hypot(v[0], v[1]) for v in a.values()) / len(a)
        du, where = max((math.sqrt(sum((a[c][k] - b[c][k]) ** 2 for k in range(3))), c) for c in a)
        fa, fb = reach_fall(run, True), reach_fall(twin, True)
    except (OSError, case_files.FileError, ValueError, ZeroDivisionError, KeyError) as e:
        return [Failure(check, twin.name, '%s: the results cannot be read: %s' % (what, e))]
    out = []
    if du > bands.SAME_VELOCITY * mean:
        out.append(Failure(check, twin.name, '%s: the velocity of cell %d differs by %.4g m/s, %.2f %% of the mean '
                           'velocity (bound %.0f %%)' % (what, where, du, 100 * du / mean, 100 * bands.SAME_VELOCITY)))
    if abs(fb - fa) > bands.SAME_FALL * abs(fa):
        out.append(Failure(check, twin.name, '%s: the pressure fall along the reach is %.6g m against %.6g m '
                           '(%+.3f %%; bound %.1f %%)' % (what, fb, fa, 100 * (fb / fa - 1), 100 * bands.SAME_FALL)))
    return out


def letter_u(flow, u_run, continued, u_continued, rigid):
    """Letter U on the grid letter H wrote computes letter Y's flow; its
    continuation starts converged and takes letter Y's iterations."""
    out = []
    if flow.converged():
        if not u_run.converged():
            out.append(Failure(10, u_run.name, 'letter Y converged; letter U on the grid Y\'s letter H wrote ends %d: %s'
                               % (u_run.exit, case_files.last_line(u_run.log)[:200])))
        else:
            out += same_answer(flow, u_run, rigid, 10, 'letter U on the grid letter H wrote against letter Y')
    if continued is not None and continued.converged():
        if not u_continued.converged():
            out.append(Failure(10, u_continued.name, 'the continuation through letter Y converged, through letter U it '
                               'ends %d: %s' % (u_continued.exit, case_files.last_line(u_continued.log)[:200])))
            return out
        ry, ru = case_files.first_residual(continued.log), case_files.first_residual(u_continued.log)
        iy = case_files.result_iterations(continued.path('result.end'))
        iu = case_files.result_iterations(u_continued.path('result.end'))
        if ru is not None and ry is not None and ru > max(bands.CRITERION, 2 * ry):
            out.append(Failure(10, u_continued.name, 'the continuation through letter U starts at a largest residual of '
                               '%.3g, through letter Y at %.3g: it does not start on the flow its run ended on'
                               % (ru, ry)))
        if iu is not None and iy is not None and iu > iy + max(bands.U_ITERATIONS_MORE, bands.U_ITERATIONS_SHARE * iy):
            out.append(Failure(10, u_continued.name, 'the continuation through letter U takes %d iterations, through '
                               'letter Y %d' % (iu, iy)))
    return out


def foreign_read(flow, run, info, rigid):
    """Another case's result read by letter R. One of another grid is
    refused, the file named. One written on a grid of this grid's counts
    and layout (the same size elsewhere) is a start field like any other, a
    warm start from a similar case: the program cannot tell it from the
    chains that must read it (the flow again on a moved bed, a sediment run
    on a flow's koosurf.t), so the run must converge to its cold start's
    answer (the case's flow) within the two tolerances, or refuse it."""
    if not info.get('same counts'):
        return foreign_refused(run, info)
    if foreign_refused(run, info) == []:
        return []
    if not flow.converged():
        return not_measured(10, run.name, 'the cold start did not converge: no answer to compare')
    if not run.converged():
        return [Failure(10, run.name, 'letter R read %s (%s) and ends %d where the cold start converged: %s'
                        % (info['file'], info['what'], run.exit, case_files.last_line(run.log)[:160]))]
    return same_answer(flow, run, rigid, 10, 'letter R from %s against the cold start' % info['what'])


def foreign_refused(run, info):
    """Another case's result read by letter R is refused, the file named."""
    name = info['file']
    if run.exit != 0 and run.exit not in (3, 4) and name in ' '.join(run.log.splitlines()[-3:]):
        return []
    said = re.search(r'Have read (\d+) cell values from %s' % re.escape(name), run.log)
    return [Failure(10, run.name, 'letter R read %s (%s: %s) and ends %d%s: %s'
                    % (name, info['what'], info['cells'], run.exit,
                       ', the log says "Have read %s cell values"' % said.group(1) if said else '',
                       case_files.last_line(run.log)[:160]))]


# Check 11: a transient run's water balance.

def water_balance(run, case, steps, dt):
    out = []
    lines = case_files.water_balance(run.log)
    last_time = run_time(run) if run.exit != 0 else steps * dt
    expected = int(round((last_time or 0.0) / dt))
    if run.exit == 0 and len(lines) < steps:
        return [Failure(11, run.name, 'a transient run of %d steps wrote %d "Water balance t = ..." lines'
                        % (steps, len(lines)))]
    if not lines:
        if expected > 0:
            out.append(Failure(11, run.name, 'no "Water balance" line in %d steps' % expected))
        return out
    total_in, summed, worst = 0.0, 0.0, (0.0, 0.0)
    for t, qin, qout, step, since in lines:
        total_in += qin * dt
        summed += (qin - qout) * dt
        worst = max(worst, (abs(summed - since), t))
    # The pressure rule sets the surface from the pressures and stores no
    # imbalance: its levels swing with no water to answer for them
    # (docs/unsteady-runs.md; docs/limits.md, flood waves): its lines are
    # not held to the sum.
    pressure_rule = not case.wave_setting.startswith('flood wave')
    if not pressure_rule and worst[0] > bands.WATER_BALANCE * total_in:
        out.append(Failure(11, run.name, 'at t = %g s the stored water since the start and the sum of (in - out) x '
                           '%g s differ by %.4g m3, %.3f %% of the %.4g m3 that came in' %
                           (worst[1], dt, worst[0], 100 * worst[0] / total_in, total_in)))
    if 'level outlet' not in case.wave_setting and case.wave_setting.startswith('flood wave'):
        for t, qin, qout, step, since in lines:
            asked = case_maker.outflow_series(case, t)
            if abs(qout - asked) > bands.OUTFLOW_SERIES * asked:
                if run.exit == 0:
                    out.append(Failure(11, run.name, 'at t = %g s the outflow group lets out %g m3/s where its series '
                                       'asks %.6g, and the run ends 0 without a word of a dry group' % (t, qout, asked)))
                elif not re.search(r'group 2\b', ' '.join(run.log.splitlines()[-3:])):
                    out.append(Failure(11, run.name, 'at t = %g s the outflow group lets out %g m3/s where its series '
                                       'asks %.6g; the run ends %d without naming the group: %s'
                                       % (t, qout, asked, run.exit, case_files.last_line(run.log)[:160])))
                break
    return out


# Check 12: F 1 D and threads.

def debug_twin(run, twin):
    """F 1 D changes what the log says, never how a run ends or what it
    computes: the same exit and the same bits of every file the run wrote."""
    out = []
    if twin.exit != run.exit:
        out.append(Failure(12, twin.name, 'with F 1 D the run ends %s, without it %s: %s'
                           % (twin.exit, run.exit, case_files.last_line(twin.log)[:200])))
        return out
    for n in run.written:
        if is_log(n):
            continue
        if n not in twin.written:
            out.append(Failure(12, twin.name, 'with F 1 D the run does not write "%s"' % n))
            break
        with open(run.path(n), 'rb') as a, open(twin.path(n), 'rb') as b:
            if a.read() != b.read():
                out.append(Failure(12, twin.name, 'with F 1 D "%s" holds other bits' % n))
                break
    return out


def threads_twin(run, twin, rigid):
    if twin.exit != run.exit:
        return [Failure(12, twin.name, 'on two threads the run ends %s, on one %s: %s'
                        % (twin.exit, run.exit, case_files.last_line(twin.log)[:200]))]
    if not (run.converged() and twin.converged()):
        return []
    return same_answer(run, twin, rigid, 12, 'two threads against one')


# Check 13: G 6's relaxation in a sediment run.

def relaxation(run, twin, start_points, relax):
    if run.exit != 0 or twin.exit != 0:
        return not_measured(13, twin.name, 'the runs end %s and %s' % (run.exit, twin.exit))
    made = updates_made(run)
    if not made or made[0] == 0:
        return not_measured(13, run.name, 'the run made none of its due surface updates')
    try:
        a = case_files.BedResult(run.path('bedres.t')).points
        b = case_files.BedResult(twin.path('bedres.t')).points
    except (OSError, case_files.FileError, ValueError) as e:
        return [Failure(13, run.name, 'bedres.t not readable: %s' % e)]
    inlet = [k for k in start_points if k[0] == min(i for i, _ in start_points) and k in a and k in b]
    ask = sum(b[k][2] - start_points[k][3] for k in inlet) / len(inlet)
    apart = sum(b[k][2] - a[k][2] for k in inlet) / len(inlet)
    expected = abs(ask) * (1.0 - relax) ** made[0]
    if expected < bands.RELAXATION_LEAST:
        return not_measured(13, run.name, 'the surface moved %.4f m at the inflow line with relaxation 1.0 in %d '
                            'update(s): (1 - %g)^%d of it is below %g m' % (ask, made[0], relax, made[0],
                                                                            bands.RELAXATION_LEAST))
    if abs(apart) < bands.RELAXATION_SHOWS * expected or apart * ask < 0:
        return [Failure(13, run.name, 'G 6\'s relaxation %g and 1.0 end %.4f m apart at the inflow line, where 1.0 '
                        'moved it %.4f m in %d update(s): %g would leave %.4f m of that undone'
                        % (relax, apart, ask, made[0], relax, expected))]
    return []
