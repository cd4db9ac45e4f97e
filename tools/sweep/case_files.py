"""Readers of the files a run of kobru_run leaves, as the sweep's checks need
them: the grid point files (koosurf, koosurf.t, bedres.t), the flow result
(result.end), the grid (unstruc), the concentrations (con2res.new) and the
lines of the log (ravavu) the checks read. Each reader takes what the
program writes and no more; a file it cannot read raises FileError with the
file and the line, which the sweep reports as a failure of the run that
wrote it."""

import math
import os
import re


class FileError(Exception):
    pass


def read_text(path):
    with open(path, 'rb') as f:
        return f.read().decode('latin-1')


def _floats(path, lineno, words):
    try:
        return [float(w) for w in words]
    except ValueError:
        raise FileError('%s, line %d: %s is not a line of numbers' % (os.path.basename(path), lineno, ' '.join(words)))


def read_grid_points(path, min_values=6):
    """koosurf, koosurf.t: {(i, j): (x, y, bed, water)}."""
    points = {}
    for n, line in enumerate(read_text(path).splitlines(), 1):
        words = line.split()
        if not words:
            continue
        if len(words) < min_values:
            raise FileError('%s, line %d: %s' % (os.path.basename(path), n, line))
        v = _floats(path, n, words[:6])
        points[(int(v[0]), int(v[1]))] = (v[2], v[3], v[4], v[5])
    return points


class BedResult:
    """bedres.t: the grid point lines (i j lowest-cell bed water non-erodible
    bed-change) and the header's sizes."""

    def __init__(self, path):
        self.points = {}
        self.bed_cells = []
        lines = read_text(path).splitlines()
        if len(lines) < 2 or not lines[1].startswith(('K', 'H')):
            raise FileError('%s: no size line' % os.path.basename(path))
        head = lines[1].split()
        self.ni, self.nj, self.nk, self.fractions = (int(w) for w in head[1:5])
        for n, line in enumerate(lines[2:], 3):
            words = line.split()
            if len(words) == 7:
                v = _floats(path, n, words)
                self.points[(int(v[0]), int(v[1]))] = v[2:]
            elif len(words) > 7:
                self.bed_cells.append(_floats(path, n, words))


class FlowResult:
    """result.end: header figures and the face fluxes (kg/s) by face number."""

    def __init__(self, path):
        self.fluxes = {}
        self.cells = 0
        self.header = {}
        text = read_text(path)
        for n, line in enumerate(text.splitlines(), 1):
            if line.startswith('F '):
                words = line.split()
                self.fluxes[int(words[1])] = float(words[2])
            elif line.startswith('C '):
                self.cells += 1
            elif ':' in line and n <= 12:
                key, _, value = line.partition(':')
                self.header[key.strip()] = value.strip()
            elif line.startswith('U ') and n <= 12:
                self.header['U'] = line[2:].strip()


class Grid:
    """unstruc (type 3, as letter H writes it): points, cells and faces, and
    block 1's cell range."""

    def __init__(self, path):
        lines = read_text(path).splitlines()
        head = lines[0].split()
        kind = int(head[0])
        if kind != 3:
            raise FileError('%s: header type %d, the sweep reads type 3' % (os.path.basename(path), kind))
        ncells, nfaces, nblocks = int(head[1]), int(head[2]), int(head[3])
        npoints = int(head[7])
        at = 1
        self.px, self.py, self.pz = [0.0], [0.0], [0.0]
        for k in range(npoints):
            x, y, z = lines[at + k].split()[:3]
            self.px.append(float(x))
            self.py.append(float(y))
            self.pz.append(float(z))
        at += npoints
        self.cell_points = [None]
        self.cell_east = [0]
        self.cell_faces = [None]
        for k in range(ncells):
            v = [int(w) for w in lines[at + k].split()]
            self.cell_points.append(v[0:8])
            self.cell_east.append(v[9])
            self.cell_faces.append(v[8:14])
        at += ncells
        self.face_points = [None]
        self.face_cell1 = [0]
        self.face_cell2 = [0]
        for k in range(nfaces):
            v = [int(w) for w in lines[at + k].split()]
            self.face_points.append(v[0:4])
            self.face_cell1.append(v[4])
            self.face_cell2.append(v[5])
        at += nfaces
        self.blocks = []
        for k in range(nblocks):
            v = lines[at + k].split()
            self.blocks.append({'cellstart': int(v[10]), 'cellend': int(v[11]),
                                'surfstart': int(v[12]), 'surfend': int(v[13])})
        self.ncells = ncells

    def cell_volume(self, c):
        """A cell between vertical grid lines: its plan quadrilateral times
        the mean height of its four corner lines."""
        pts = self.cell_points[c]
        columns = {}
        for p in pts:
            key = (round(self.px[p], 6), round(self.py[p], 6))
            columns.setdefault(key, []).append(self.pz[p])
        if len(columns) != 4:
            return 0.0
        corners = sorted(columns.items(), key=lambda kv: math.atan2(
            kv[0][1] - sum(k[1] for k in columns) / 4.0, kv[0][0] - sum(k[0] for k in columns) / 4.0))
        area = 0.0
        for a in range(4):
            (x1, y1), _ = corners[a]
            (x2, y2), _ = corners[(a + 1) % 4]
            area += x1 * y2 - x2 * y1
        heights = [max(z) - min(z) for _, z in corners]
        return abs(area) / 2.0 * sum(heights) / 4.0

    def column_index(self, points=None):
        """{cell: i}: the grid line i east of each cell of block 1 (its
        corners' largest i), from the plan positions of the grid points
        (`points`, koosurf.t's {(i, j): (x, y, ...)}): the cells of a bend, a
        widening or beside an island are counted along their grid lines, not
        by x. Without the points, by the chains of east faces from the
        inlet."""
        block = self.blocks[0]
        first, last = block['cellstart'], block['cellend']
        if points:
            where = {(round(v[0], 2), round(v[1], 2)): i for (i, j), v in points.items()}
            index = {}
            for c in range(first, last + 1):
                found = [where.get((round(self.px[p], 2), round(self.py[p], 2))) for p in self.cell_points[c]]
                found = [i for i in found if i is not None]
                if found:
                    index[c] = max(found) - 1
            if len(index) == last - first + 1:
                return index
        west = {c: 0 for c in range(first, last + 1)}
        for c in range(first, last + 1):
            f = self.cell_east[c]
            if f <= 0:
                continue
            other = self.face_cell1[f] if self.face_cell2[f] == c else self.face_cell2[f]
            if first <= other <= last:
                west[other] = c
        index = {}
        for c in range(first, last + 1):
            chain = []
            d = c
            while d and d not in index:
                chain.append(d)
                d = west[d]
                if len(chain) > last - first + 1:
                    break
            base = index.get(d, 0) if d else 0
            for e in reversed(chain):
                base += 1
                index[e] = base
        return index

    def section_fluxes(self, fluxes, points=None):
        """Sum of the east-face fluxes (kg/s, positive along i) of the cells
        of block 1 by the cells' place along the reach: {(i, x): flux}, x the
        mean x of the section's faces. The sections between two cells: the
        outflow line's faces carry no flux in the file (the outflow group
        takes its water as a source)."""
        index = self.column_index(points)
        sections, xs = {}, {}
        for c, i in index.items():
            f = self.cell_east[c]
            if f <= 0 or f not in fluxes or self.face_cell1[f] <= 0 or self.face_cell2[f] <= 0:
                continue
            sign = 1.0 if self.face_cell1[f] == c else -1.0
            sections[i] = sections.get(i, 0.0) + sign * fluxes[f]
            xs.setdefault(i, []).append(sum(self.px[p] for p in self.face_points[f]) / 4.0)
        return {(i, round(sum(xs[i]) / len(xs[i]), 3)): v for i, v in sections.items()}

    def face_centre(self, f):
        pts = self.face_points[f]
        return (sum(self.px[p] for p in pts) / 4.0, sum(self.py[p] for p in pts) / 4.0)

    def outlet_water(self, fluxes, points=None):
        """{cell: water it lets out (kg/s)} for the cells of block 1 whose
        east face is the grid's edge (the outlet column): the outflow
        group takes its water as a source, so what a cell lets out is what
        its other faces bring in."""
        index = self.column_index(points)
        last = max(index.values())
        out = {}
        for c, i in index.items():
            e = self.cell_east[c]
            if i != last or e <= 0 or (self.face_cell1[e] > 0 and self.face_cell2[e] > 0):
                continue
            net = 0.0
            for f in self.cell_faces[c]:
                if f <= 0 or f not in fluxes:
                    continue
                if self.face_cell2[f] == c and self.face_cell1[f] > 0:
                    net += fluxes[f]
                elif self.face_cell1[f] == c and self.face_cell2[f] > 0:
                    net -= fluxes[f]
            out[c] = net
        return out

    def first_section(self, fluxes, points=None):
        """The east faces of the first column of block 1 (the section next
        to the inlet): [(y of the face centre, flux kg/s)]."""
        faces = []
        for c, i in self.column_index(points).items():
            f = self.cell_east[c]
            if i != 1 or f <= 0 or f not in fluxes or self.face_cell1[f] <= 0 or self.face_cell2[f] <= 0:
                continue
            faces.append((self.face_centre(f)[1], fluxes[f] if self.face_cell1[f] == c else -fluxes[f]))
        return faces


def read_concentrations(path):
    """con2res.new: the summed concentration (volume fraction) per cell."""
    lines = read_text(path).splitlines()
    ncells, nfr = (int(w) for w in lines[0].split()[:2])
    values = [0.0]
    for n, line in enumerate(lines[1:ncells + 1], 2):
        words = line.split()
        if not words:
            raise FileError('%s, line %d: empty' % (os.path.basename(path), n))
        values.append(float(words[0]))
    if len(values) != ncells + 1:
        raise FileError('%s: %d cells announced, %d lines' % (os.path.basename(path), ncells, len(values) - 1))
    return values


# Lines of the log the checks read.

CONTINUITY = re.compile(r'Continuity: Bedchange (\S+) kg, Inflow (\S+) kg, Outflow (\S+) kg')
OUTFLOW_DEFECT = re.compile(r'Bed outflow move defect: (\S+)')
TOLERANCE = re.compile(r'Surface tolerance (\S+) m')
SURFACE_SUMMARY = re.compile(r'Flow of the sediment steps: .*')
UPDATED = re.compile(r'the water surface was updated in (\d+) of the (\d+) steps? an update was due')
NO_UPDATE_DUE = 'no update of the water surface was due'
BOOKS = re.compile(r'Sediment of the steps: .*')


WATER_BALANCE = re.compile(r'^Water balance t = ([0-9.eE+-]+) s: in ([0-9.eE+-]+) out ([0-9.eE+-]+) m3/s, '
                           r'stored ([0-9.eE+-]+) m3 in the step, ([0-9.eE+-]+) m3 since the start', re.MULTILINE)
GRID_CELLS = re.compile(r'^End Unstructure (\d+) cells', re.MULTILINE)
ITER_LINE = re.compile(r'^Iter: (\d+), Resid: (.*)$', re.MULTILINE)


def water_balance(text):
    """The water balance lines of a transient run, one per time (a time
    logged twice, as the last step's line is, counts once):
    [(t, in, out, stored in the step, stored since the start)]."""
    seen = {}
    for m in WATER_BALANCE.finditer(text):
        t = float(m.group(1))
        seen[round(t, 6)] = tuple(float(v) for v in m.groups())
    return [seen[t] for t in sorted(seen)]


def grid_cells(text):
    """The cell counts of the grids a run built, in order."""
    return [int(v) for v in GRID_CELLS.findall(text)]


def first_residual(text):
    """The largest of the six residuals of the run's first "Iter:" line."""
    m = ITER_LINE.search(text)
    if not m:
        return None
    try:
        return max(float(v) for v in m.group(2).split())
    except ValueError:
        return None


def result_iterations(path):
    """The outer iterations of result.end ("Results, iter = N")."""
    lines = read_text(path).splitlines()
    for line in lines[:3]:
        m = re.match(r'\s*Results, iter = (\d+)', line)
        if m:
            return int(m.group(1))
    return None


def result_time(path):
    """The time of a result file (its first line, "T seconds")."""
    lines = read_text(path).splitlines()
    return float(lines[0].split()[0]) if lines else None


def cell_values(path):
    """result.end's cells: {n: (u, v, w, k, epsilon, p)}."""
    cells = {}
    for line in read_text(path).splitlines():
        if line.startswith('C '):
            w = line.split()
            cells[int(w[1])] = tuple(float(v) for v in w[2:8])
    return cells


def last_match(pattern, text):
    found = None
    for m in pattern.finditer(text):
        found = m
    return found


def continuity(text):
    m = last_match(CONTINUITY, text)
    if not m:
        return None
    return tuple(float(v) for v in m.groups())


def surface_tolerance(text):
    m = TOLERANCE.search(text)
    return float(m.group(1)) if m else None


def last_line(text):
    lines = [l for l in text.splitlines() if l.strip()]
    return lines[-1].strip() if lines else ''


NOT_FINITE = re.compile(r'(?<![A-Za-z0-9_.])[-+]?(nan|inf|infinity)(?![A-Za-z0-9_])', re.IGNORECASE)


def non_finite(path):
    """The first number of a text file that is not finite, as (line, text),
    or None. Binary files are passed over."""
    with open(path, 'rb') as f:
        data = f.read()
    if b'\0' in data[:4096]:
        return None
    for n, line in enumerate(data.decode('latin-1').splitlines(), 1):
        m = NOT_FINITE.search(line)
        if m:
            return n, line.strip()[:160]
        # A number too large for a double is written as digits: no test here.
    return None
