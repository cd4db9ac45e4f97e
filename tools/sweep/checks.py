"""The nine properties every run of the sweep must keep. Each check takes
the runs it needs and returns a list of failures (number, run, text); an
empty list is a pass. Figures the bands of checks 5 to 7 are measured by go
to `figures` for the sweep's summary."""

import re

import bands
import case_files

# The case files a message may name.
CASE_FILES = ('control', 'koosurf', 'geodata', 'timei', 'cyclic', 'inflow', 'inspace', 'bedrough', 'unstruc',
              'result', 'bedres', 'con2res', 'fracres', 'compres', 'alldata', 'koordina', 'koomin', 'koomink',
              'vegdata', 'tracer', 'bagger', 'wlinit', 'alpha1', 'interpol', 'cohesion')


class Failure:
    def __init__(self, check, run, text):
        self.check = check
        self.run = run
        self.text = text

    def __str__(self):
        return 'check %d (%s): %s' % (self.check, self.run, self.text)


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


# Check 2: a converged steady run is settled: its continuation from its own
# koosurf.t and result.end ends converged and moves no wet grid point by more
# than the tolerance the run logged.

def wet_levels(points):
    return {k: v[3] for k, v in points.items() if v[3] - v[2] > 1e-3}


def largest_move(before, after):
    a, b = wet_levels(before), wet_levels(after)
    moves = [(abs(b[k] - a[k]), k) for k in a if k in b]
    return max(moves) if moves else (0.0, None)


def tolerance_of(run):
    # A run whose surface does not move logs no tolerance: the docs' 1 mm.
    t = case_files.surface_tolerance(run.log)
    return t if t is not None else 0.001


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


def same_settled_surface(run, twin, option):
    """Two converged runs of one reach that differ only in a setting of the
    surface method settle within the tolerance of each other's surface."""
    if not (run.converged() and twin.converged()):
        return []
    tol = tolerance_of(run) + tolerance_of(twin)
    try:
        move, where = largest_move(case_files.read_grid_points(run.path('koosurf.t')),
                                   case_files.read_grid_points(twin.path('koosurf.t')))
    except (OSError, case_files.FileError, ValueError) as e:
        return [Failure(2, twin.name, 'koosurf.t not readable: %s' % e)]
    if move > tol:
        return [Failure(2, run.name, 'converged with %s and without it, the settled surfaces stand %.4f m apart '
                        'at grid point %s, more than the two tolerances (%.5f m): one of them is not settled'
                        % (option.label, move, where, tol))]
    return []


# Check 3: an option the sweep added is not a silent no-op.

RESULT_FILES_IGNORED = ('ravavu',)


def same_results(run, twin):
    names = [n for n in run.written if n not in RESULT_FILES_IGNORED]
    if sorted(names) != sorted(n for n in twin.written if n not in RESULT_FILES_IGNORED):
        return False
    for n in names:
        with open(run.path(n), 'rb') as a, open(twin.path(n), 'rb') as b:
            if a.read() != b.read():
                return False
    return True


def sand_moved(run):
    table = case_files.continuity(run.log)
    return table is not None and max(abs(v) for v in table) > 1e-9


def not_silent(run, twin, option):
    # A file is read before anything is computed; a data set acts in a run
    # that went through its iterations or steps (ended 0 or 3), not in one
    # that stopped at its files or broke off at its first iterations.
    if option.limit or run.exit not in ((0, 3, 4) if option.keys[0].startswith('file:') else (0, 3)):
        return []
    if option.sand and not sand_moved(run):
        return []
    if run.exit != twin.exit or not same_results(run, twin):
        return []
    for line in run.log.splitlines():
        if any(name in line for name in option.names):
            # "Have read N points from cyclic file" names the file the option
            # brings, and so does a warning that it has no effect.
            return []
    return [Failure(3, run.name, 'with %s and without it the run writes the same bits (exit %d both) and no line '
                    'of its log names it' % (option.label, run.exit))]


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


OPEN_STEPS = re.compile(r'left the books of (\d+) of (\d+) steps open')


def books(run, plan, bed_before, suspended_before, solid, density, figures, driver):
    """The sand in and out of the log's table, the bed from the written
    grid and the suspended sand from con2res.new close within 0.1 % of the
    sand the run moved; or the log names the open steps and the mass, and
    the end line the largest. Returns (failures, suspended mass at the end)."""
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
    except (OSError, case_files.FileError, ValueError, KeyError, IndexError) as e:
        return [Failure(4, run.name, 'the written grid or concentrations cannot be read: %s' % e)], None
    m = case_files.OUTFLOW_DEFECT.search(run.log)
    edge = float(m.group(1)) if m else 0.0
    gap = inflow - outflow - dbed - (susp - suspended_before) - edge
    moved = max(inflow, outflow, abs(dbed), abs(bedchange), abs(susp - suspended_before))
    # What the files resolve: the table's sums are printed with six
    # significant digits, and a cell's volume taken as its column's plan area
    # times its mean height is the program's within about 1e-5.
    # A gram is below what the bed levels of a reach resolve.
    resolution = 5e-6 * (inflow + outflow + abs(bedchange)) + 1e-5 * (susp + suspended_before) + 1e-3
    if moved <= 1e-6:
        return [], susp
    share = abs(gap) / moved
    figures.append(('books open (share of the sand moved)', 'F 68 %d' % driver, share))
    if share > bands.BALANCE and abs(gap) > resolution:
        line = case_files.last_match(case_files.BOOKS, run.log)
        said = line.group(0) if line else ''
        text = ('the books open by %.4g kg, %.3f %% of the %.4g kg moved (in %.6g, out %.6g, bed from the grid '
                '%.6g, suspended %.6g to %.6g, the table\'s bed change %.6g kg)'
                % (gap, 100 * share, moved, inflow, outflow, dbed, suspended_before, susp, bedchange))
        if not OPEN_STEPS.search(said):
            out.append(Failure(4, run.name, text + '; the log names no open step'))
        elif 'largest' not in said:
            out.append(Failure(4, run.name, text + '; the end line names the last open step, not the largest: '
                               + said[:200]))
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
    if lines.get('F 36', ['0'])[0] != '0':
        return 0
    g6 = lines.get('G 6')
    g26 = lines.get('G 26')
    k1 = lines.get('K 1')
    if not g6 or float(g6[0]) <= 0 or not g26 or len(g26) < 2 or g26[1] != '1' or not k1 or len(k1) < 2:
        return 0
    steps, every = int(k1[0]), int(k1[1])
    return steps // every if every > 0 else 0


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


def sections(run, stage, driver, discharge, f413, figures):
    try:
        grid = case_files.Grid(run.path('unstruc'))
        result = case_files.FlowResult(run.path('result.end'))
    except (OSError, case_files.FileError, ValueError, IndexError) as e:
        return [Failure(5, run.name, 'the grid or the result cannot be read: %s' % e)]
    flux = grid.section_fluxes(result.fluxes)
    if not flux:
        return [Failure(5, run.name, 'no cross-section found in unstruc and result.end')]
    shares = sorted((v / (1000.0 * discharge), x) for x, v in flux.items())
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
        # to three decimals; the sweep's sections and the program's agree).
        figures.append(('written flow said outside, low', key, low[0]))
        if abs(said[0] - low[0]) > 0.002 or abs(said[1] - high[0]) > 0.002:
            return [Failure(5, run.name, 'the log says the written flow carries %.3f to %.3f of the discharge, its '
                            'sections carry %.4f to %.4f' % (said[0], said[1], low[0], high[0]))]
        return []
    out = []
    for share, x in (low, high):
        if not bands.within(share, band):
            out.append(Failure(5, run.name, 'the section at x = %.2f m carries %.4f of the discharge; the band for '
                               'F 68 %d (%s) is %s' % (x, share, driver, stage, bands.show(band))))
    return out[:1]


# Check 6: the same case under F 68 0, 1 and 3.

def inlet_level(points):
    levels = [v[3] for (i, j), v in points.items() if i == 1]
    return sum(levels) / len(levels)


def driver_surfaces(base, other, driver, figures):
    if not (base.converged() and other.converged()):
        return []
    try:
        a = inlet_level(case_files.read_grid_points(base.path('koosurf.t')))
        b = inlet_level(case_files.read_grid_points(other.path('koosurf.t')))
    except (OSError, case_files.FileError, ValueError, ZeroDivisionError) as e:
        return [Failure(6, other.name, 'koosurf.t not readable: %s' % e)]
    diff = b - a
    figures.append(('inlet level less F 68 0\'s (m)', 'F 68 %d' % driver, diff))
    low, high = bands.INLET_LEVEL[driver]
    band = (low, high + tolerance_of(other))
    if not bands.within(diff, band):
        return [Failure(6, other.name, 'F 68 %d settles the inlet %.4f m from F 68 0 (%.4f against %.4f m); the band '
                        'is %s' % (driver, diff, b, a, bands.show(band, ' m')))]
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


def driver_loads(base, other, driver, figures, discharge, label=None):
    """The load of `other` against F 68 0's `base` within the driver's band;
    with a label the ratio is only kept as a figure under it."""
    if base.exit != 0 or other.exit != 0:
        return []
    a, b = load_of(base), load_of(other)
    if a is None or b is None or a < bands.DRIVER_LEAST_LOAD:
        return []
    seconds = run_time(base)
    if not seconds or discharge <= 0:
        return []
    # F 68 0's sand per m3 of water that left (g/m3, mg/l).
    concentration = 1000.0 * a / (discharge * seconds)
    figures.append(('F 68 0\'s outflow concentration (g/m3)', 'F 68 %d' % driver, concentration))
    if concentration < bands.DRIVER_LEAST_CONCENTRATION:
        return []
    ratio = b / a
    if label:
        figures.append(('load / F 68 0\'s, %s' % label, 'F 68 %d' % driver, ratio))
        return []
    figures.append(('load / F 68 0\'s', 'F 68 %d' % driver, ratio))
    band = bands.LOAD_RATIO[driver]
    if not bands.within(ratio, band):
        return [Failure(6, other.name, 'F 68 %d carries %.3f times the load of F 68 0 (%.6g against %.6g kg); the '
                        'band is %s' % (driver, ratio, b, a, bands.show(band)))]
    return []


# Check 7: half and double the time step.

STEP_SHARE = re.compile(r'[Ss]tep \d+.*carr(y|ies|ied).*(%|kg)')
# The program's own word that the load follows the step: the active layer's
# supply bounded the erosion of a share of the bed cells in a step (a
# thickness per step), with the settings that lift the bound.
LAYER_BOUND = re.compile(r'active layer limited the erosion of \d+ of \d+ bed cells.*depends on the time step')


def time_step(base, run, label, figures):
    if base.exit != 0 or run.exit != 0:
        return []
    a, b = load_of(base), load_of(run)
    if a is None or b is None or a < bands.LEAST_LOAD:
        return []
    change = b / a - 1.0
    figures.append(('load change', label.split(' (')[0], change))
    if abs(change) < bands.TIME_STEP:
        return []
    if any(STEP_SHARE.search(line) or LAYER_BOUND.search(line) for line in base.log.splitlines() + run.log.splitlines()):
        return []
    return [Failure(7, run.name, 'with %s the load is %.6g kg against %.6g kg (%+.1f %%), and no line of the logs '
                    'says which step carries how much' % (label, b, a, 100 * change))]


# Check 8: a run that ends otherwise than 0 says why, in its log's last line
# and on stderr.

ADVICE = re.compile(r'\b(use|give|add|remove|lower|raise|increase|decrease|set|change|check|copy|start|run|put|make|'
                    r'take|leave|write|delete|replace|choose|try|keep|move|need|needs|must|should)\b', re.IGNORECASE)
STAGE = re.compile(r'\b(flow|surface|sediment|grid|step|iteration|iterations|converged|run|letter|level|discharge|'
                   r'continuity|bed|time series|reference)\b', re.IGNORECASE)
RESIDUAL_PLACE = re.compile(r'The residual of equation \d+ is largest in cell \d+')
DUMP = re.compile(r'^(Iter:|Cont:|Max residual|Largest residual|Written from|Debugging|Have checked|[-+0-9.eE\s,]+$)')


# The program's own words that take a file's name for a part of the flow
# ("a cell of inflow group 1 (the group's discharge and inflow k and
# epsilon)"): they name no file.
NOT_A_FILE = re.compile(r"\binflow (group|groups|k|cell|cells|face|faces|column|columns)\b")


def files_named(text):
    text = NOT_A_FILE.sub(' ', text)
    return [n for n in CASE_FILES if re.search(r"(?<![A-Za-z_.])'?%s'?(?![A-Za-z_])" % re.escape(n), text)]


def says_why(run, before):
    if run.exit == 0 or run.timed_out:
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
    advice = STAGE.search(last) and ADVICE.search(last)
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


# Check 9: a damaged value is refused with the file, the line and its text.

def refused(run, damage):
    name, lineno, text = damage['file'], damage['line'], damage['text']
    if run.timed_out:
        return [Failure(9, run.name, 'the run with %s did not end' % damage['what'])]
    tail = ' '.join(('\n'.join(run.log.splitlines()[-3:]) + '\n' + run.stderr).split())
    if run.exit != 0:
        missing = []
        if name not in tail:
            missing.append('the file')
        if not re.search(r'\bline:? %d\b' % lineno, tail):
            missing.append('the line number %d' % lineno)
        if text and text not in tail:
            missing.append('its text "%s"' % text)
        if not missing:
            return []
        return [Failure(9, run.name, '%s: exit %d, the end names not %s: "%s"'
                        % (damage['what'], run.exit, ', '.join(missing), case_files.last_line(run.log)[:200]))]
    return [Failure(9, run.name, '%s: read without a word, exit 0' % damage['what'])]
