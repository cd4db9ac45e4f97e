#include "core/grid/column_building.h"

#include "core/grid/cell_sides.h"
#include "core/grid/cells.h"
#include "core/input/control_new.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/state_dump.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

double PassDepth = 0;

namespace {
int CellCap = 0, FaceCap = 0, PointCap = 0;

// Usable elements of a per-cell, per-face or per-point array: the F 65 value,
// or what the array was allocated for.
int usable(const char* name, int wanted) {
    std::size_t e[4] = {0, 0, 0, 0};
    if (unstructuredArrayExtents(name, e) < 1) return 0;
    const long allocated = static_cast<long>(e[0]) - UnstructuredSlack;
    return static_cast<int>(std::max(0L, std::min(static_cast<long>(wanted), allocated)));
}

// Corner grid points of column (i, j), corners 1..4.
constexpr int CornerDi[5] = {0, -1, 0, 0, -1};
constexpr int CornerDj[5] = {0, -1, -1, 0, 0};
}  // namespace

bool generatedBlock(const BlockRecord& b) { return b.kind != 1 && b.derived == 0; }

int depthCountRule(double d, double dry, double shallow, double reference, double exponent, int least) {
    if (d < dry) return 1;
    if (d < shallow) return 2;
    const double levels = std::pow(d / reference, exponent) * (nk - 2);
    int n;
    if (!(levels >= 0))
        n = 2;  // no reference depth to compare with
    else if (levels >= nk)
        n = nk;  // compared before the conversion, which could overflow
    else
        n = static_cast<int>(std::trunc(levels)) + 2;
    return std::min(std::max(n, least), nk);
}

int columnCount(int i, int j) {
    const int n = std::max({nolevelsij[i - 1][j - 1], nolevelsij[i][j - 1], nolevelsij[i][j], nolevelsij[i - 1][j]});
    return n - 1;
}

int steepnessReduction(int i, int j, double L) {
    // Corners in the order that settles a tie for the deepest.
    const int ci[4] = {i, i - 1, i, i - 1}, cj[4] = {j, j, j - 1, j - 1};
    double dmax = 0, dmin = 0;
    int ndeep = 0, nmax = 0, nmin = 0;
    for (int m = 0; m < 4; ++m) {
        const double d = zval[ci[m]][cj[m]][nk] - zval[ci[m]][cj[m]][1];
        const int n = nolevelsij[ci[m]][cj[m]];
        if (m == 0 || d > dmax) {
            dmax = d;
            ndeep = n;
        }
        if (m == 0 || d < dmin) dmin = d;
        if (m == 0 || n > nmax) nmax = n;
        if (m == 0 || n < nmin) nmin = n;
    }
    const double e = dmax - dmin - L;
    if (!(e > 0 && dmax > 0 && ndeep > 0)) return 0;
    const double lose = ndeep * e / (dmax + 1e-20);
    const int cap = std::max(nmax - nmin, 0);
    return lose < cap ? static_cast<int>(std::trunc(lose)) : cap;
}

double levelFraction(double zb, double zs, double r) {
    if (zb > zs) return zs;
    if (r > 0.99999) r = 1;
    if (r < 1e-10) r = 0;
    return zb * r + (1 - r) * zs;
}

int numberTopAligned(int i, int j, int last) {
    int n = std::min(activeij[i][j], nk - 1);
    if (n < 0) n = 0;
    activeij[i][j] = n;
    zval[i][j][0] = n > 0 ? last + 1 : 0;
    for (int k = nk - n + 1; k <= nk; ++k) MGcell[i][j][k] = ++last;
    return last;
}

void sameLevelNeighbours(const BlockRecord& b, int i, int j, int k, int cell[7]) {
    cell[SideSouth] = j > b.jstart ? MGcell[i][j - 1][k] : 0;
    cell[SideEast] = i < b.iend ? MGcell[i + 1][j][k] : 0;
    cell[SideNorth] = j < b.jend ? MGcell[i][j + 1][k] : 0;
    cell[SideWest] = i > b.istart ? MGcell[i - 1][j][k] : 0;
    cell[SideBottom] = MGcell[i][j][k - 1];
    cell[SideTop] = MGcell[i][j][k + 1];
}

int bottomFollowingRule(int p, int n, int ns, int neighbourLowest, int sameLevel) {
    if (ns <= 0) return 0;
    const int diff = n - ns;
    if (diff != 0 && p == 1) return neighbourLowest;
    if (diff > 0 && p <= diff + 1) return 0;
    return sameLevel;
}

void stageColumnCell(int i, int j, int kb, int kt) {
    NewCell = NewCellRecord();
    for (int n = 1; n <= 4; ++n) {
        const int gi = i + CornerDi[n], gj = j + CornerDj[n];
        NewCell.x[n] = NewCell.x[n + 4] = Xgrid[gi][gj];
        NewCell.y[n] = NewCell.y[n + 4] = Ygrid[gi][gj];
        NewCell.z[n] = zval[gi][gj][kb];
        NewCell.z[n + 4] = zval[gi][gj][kt];
    }
}

void stageSharedFaces(const BlockRecord& b, int i, int j, bool lowest) {
    const int w = NewCell.cell[SideWest], s = NewCell.cell[SideSouth], below = NewCell.cell[SideBottom];
    NewCell.face[SideWest] = i > b.istart && w > 0 ? Csurfe[w] : 0;
    NewCell.face[SideSouth] = j > b.jstart && s > 0 ? Csurfn[s] : 0;
    NewCell.face[SideBottom] = !lowest && below > 0 ? Csurft[below] : 0;
}

namespace {

// The point at grid point (gi, gj), level `level`, at (x, y, z), of a cell of
// block b built before cell c (numbered below it); 0 when there is none. Such
// a cell lies in one of the four columns around the grid point, with the
// point as a bottom corner (cell at level + 1) or a top corner (cell at level).
int earlierPoint(const BlockRecord& b, int c, int gi, int gj, int level, int pointsBefore, double x, double y,
                 double z) {
    // Column offsets from the grid point and the corner the point is of that column.
    constexpr int Around[4][3] = {{1, 1, 1}, {0, 1, 2}, {0, 0, 3}, {1, 0, 4}};
    for (const auto& a : Around) {
        const int ci = gi + a[0], cj = gj + a[1];
        if (ci < b.istart || ci > b.iend || cj < b.jstart || cj > b.jend) continue;
        const int asBottom[2] = {level + 1, a[2]}, asTop[2] = {level, a[2] + 4};
        for (const int* use : {asBottom, asTop}) {
            if (use[0] < 1 || use[0] > nk) continue;
            const int cand = MGcell[ci][cj][use[0]];
            if (cand <= 0 || cand >= c || cand < b.cellstart) continue;
            const int q = cornerPoint(use[1])[cand];
            if (q > 0 && q <= pointsBefore && Px[q] == x && Py[q] == y && Pz[q] == z) return q;
        }
    }
    return 0;
}

}  // namespace

void buildCell(const BlockRecord& b, int c, int i, int j, int k, bool indexed) {
    const int pointsBefore = NoPoints, facesBefore = NoSurfaces;
    if (indexed)
        makeCellIndexed(c, i, j, k);
    else
        makeCell(c);
    const int made = NoPoints - pointsBefore;
    if (made <= 0) return;

    // New point pointsBefore + t becomes renumber[t]: an earlier point, or the
    // next number among the new points that stay.
    int renumber[9] = {0};
    bool any = false;
    for (int n = 1; n <= 8; ++n) {
        const int p = cornerPoint(n)[c];
        if (p <= pointsBefore || p > NoPoints || renumber[p - pointsBefore] != 0) continue;
        const int m = n > 4 ? n - 4 : n;
        const int q = earlierPoint(b, c, i + CornerDi[m], j + CornerDj[m], n > 4 ? k : k - 1, pointsBefore, Px[p],
                                   Py[p], Pz[p]);
        if (q > 0) {
            renumber[p - pointsBefore] = q;
            any = true;
        }
    }
    if (!any) return;
    int next = pointsBefore;
    for (int t = 1; t <= made && t <= 8; ++t) {
        if (renumber[t] != 0) continue;
        const int p = pointsBefore + t;
        renumber[t] = ++next;
        Px[next] = Px[p];
        Py[next] = Py[p];
        Pz[next] = Pz[p];
    }
    NoPoints = next;
    // Only this cell and the faces it made name its new points.
    auto remap = [&](int& v) {
        if (v > pointsBefore && v - pointsBefore <= 8) v = renumber[v - pointsBefore];
    };
    for (int n = 1; n <= 8; ++n) remap(cornerPoint(n)[c]);
    for (int f = facesBefore + 1; f <= NoSurfaces; ++f)
        for (int m = 0; m < 4; ++m) remap(facePoint(m)[f]);
}

void refreshCapacityLimits() {
    CellCap = usable("Ccelle", MaxCeller);
    FaceCap = usable("Fcell1", MaxFlater);
    PointCap = usable("Px", MaxPoints);
}

int cellCapacity() { return CellCap; }
int faceCapacity() { return FaceCap; }
int pointCapacity() { return PointCap; }

bool capacityReached() {
    return NoPoints >= PointCap - 1 || NoSurfaces >= FaceCap - 1 || NoCells >= CellCap - 1;
}

namespace {
// The cells, faces and grid points of the blocks' grid with every column wet
// (a dry column makes fewer): a block of di x dj columns and L levels has
// di dj (L - 1) cells, (di + 1)(dj + 1) L points and the faces between them.
struct GridBound {
    long cells = 0, faces = 0, points = 0;
};

GridBound gridBound() {
    GridBound g;
    for (int b = 1; b <= std::min(NoBlocks, MaxBlocks); ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.kind != 0) continue;
        const long di = std::max(0, r.iend - r.istart + 1), dj = std::max(0, r.jend - r.jstart + 1);
        const long levels = std::max(2, r.levels > 1 ? r.levels : nk);
        g.cells += di * dj * (levels - 1);
        g.points += (di + 1) * (dj + 1) * levels;
        g.faces += (levels - 1) * (2 * di * dj + di + dj) + di * dj * levels;
    }
    return g;
}

// A value that holds the grid: the bound with a tenth to spare (the
// depth-averaged layer and nested blocks add some), at least twice what
// was made before the stop when the bound falls short of it.
long suffices(long bound, int made, int capacity) {
    long v = bound + bound / 10;
    if (v <= made) v = 2L * std::max(made, 1);
    if (v <= capacity) return capacity;
    return std::min<long>((v + 999) / 1000 * 1000, INT_MAX);
}
}  // namespace

int capacityOverflow() {
    // Negative also when the first cell did not fit (F 65 1): a 0 would
    // read as a grid made, and its tail would number cells never made.
    const int largest = std::max({NoCells, NoSurfaces, NoPoints, 1});
    // A log that cannot be opened leaves only the status text; the files are not written.
    std::FILE* probe = openOutputStream(LogFileName, "a");
    if (!probe) {
        StatusText.set("cannot open file 'ravavu' ");
        return -largest;
    }
    std::fclose(probe);
    writeBlockGridFile();
    writeControlNew();
    LogScope log;
    log.printf("Error: Unstructured arrays are too small. Increase with the F 65 data set.\n");
    log.printf("NoPoints=%d, MaxPoints=%d\n", NoPoints, MaxPoints);
    log.printf("NoSurface=%d, MaxFlater=%d\n", NoSurfaces, MaxFlater);
    log.printf("NoCells=%d, MaxCeller=%d\n", NoCells, MaxCeller);
    log.printf("The coordinates are written to the koosurf file. This can be imported in \n");
    log.printf("the Grid Editor (Add block from koosurf)\n");
    log.printf("The NoMovePoints are written to the control.new file on the W 6 data sets.\n");
    log.printf("You may copy the W 6 data sets from control.new file into your control file.\n");
    log.printf("The control.new file does not contain all data sets, so don't use it to replace \n");
    log.printf("the control file.\n\n");
    // Which of F 65's numbers ran out, and values that hold the whole grid of
    // the blocks (every column wet): the build stopped where the first ran out.
    const GridBound need = gridBound();
    const long cells = suffices(need.cells, NoCells, MaxCeller), faces = suffices(need.faces, NoSurfaces, MaxFlater),
               points = suffices(need.points, NoPoints, MaxPoints);
    const struct {
        bool full;
        const char* which;
        int now;
        long enough;
    } numbers[] = {{NoCells >= CellCap - 1, "first number (cells)", MaxCeller, cells},
                   {NoSurfaces >= FaceCap - 1, "second number (faces)", MaxFlater, faces},
                   {NoPoints >= PointCap - 1, "third number (grid points)", MaxPoints, points}};
    for (const auto& n : numbers)
        if (n.full)
            log.printf("The %s of F 65 is too small: %d; %ld holds the grid\n", n.which, n.now, n.enough);
    // The cause and what to do end the log.
    log.printf("Error: Unstructured arrays are too small: use F 65 %ld %ld %ld %d %d (cells, faces, grid points, and "
               "the two numbers as they are)\n",
               std::max<long>(cells, MaxCeller), std::max<long>(faces, MaxFlater), std::max<long>(points, MaxPoints),
               Fint(65, 4), Fint(65, 5));
    return -largest;
}
