// The alternative grid generator: shared point columns per grid point, pinched
// layers at shallow corners, faces made directly from reserved numbers.
//
// Mends against the plain method: a point gets at most nk regular points and a
// column at most nk - 1 cells (the line solvers and per-column tables hold nk
// levels); a point column holds at least the points its faces use (missing
// ones sit at its top point: zero-height layers there); a side reserves no
// negative count of extra faces, and its extra faces run over the extra
// intervals it reserved, so no face is left out where the point with the most
// points is not the one with the most extra points.
#include "core/grid/unstructure2.h"

#include "core/grid/added_blocks.h"
#include "core/grid/column_building.h"
#include "core/grid/grid_checks.h"
#include "core/grid/level_corrections.h"
#include "core/grid/level_counts.h"
#include "core/grid/nested_boundary.h"
#include "core/grid/pond_removal.h"
#include "core/grid/ranges.h"
#include "core/grid/unstructure.h"
#include "core/grid/wet_edge.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_services.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace {

// Count factor of the block being generated (F 192 for blocks not nested 1).
double CountFactor = 1.0;

// Height above the top level within which the surface counts as the top.
constexpr double SurfaceTolerance = 1e-10;

// F 488 values above 2 act as 2.
int generatorVariant() { return Fint(488) == 1 ? 1 : 2; }

// Options of one generation, read once.
struct Options {
    int variant;           // 1: top capped at bed + F 509, extra points; 2: top at the surface
    double spacing;        // F 511, positive
    bool belowSurface;     // F 519 1: no regular point above the surface
    double dry;            // F 94 1st
};

Options readOptions() {
    Options o;
    o.variant = generatorVariant();
    if (Fint(488) > 2) logPrintf("Warning: F 488 %d is treated as F 488 2\n", Fint(488));
    o.spacing = Freal(511);
    if (!(o.spacing > 0)) {
        logPrintf("Warning: F 511 %lf is not positive; 1 is used\n", o.spacing);
        o.spacing = 1.0;
    }
    o.belowSurface = Fint(519) == 1;
    o.dry = Freal(94, 1);
    return o;
}

bool ordinaryBlock(const BlockRecord& b) { return b.kind == 0 && b.derived == 0; }

long bedCellCapacity() { return static_cast<long>(ni + 3) * (nj + 3); }

double bedAt(int i, int j) { return zval[i][j][1]; }
double surfaceAt(int i, int j) { return zval[i][j][nk]; }

// The nk levels of the vertical distribution, k = 0 .. nk - 1.
double zdistrib(int k) { return G3Level[k + 1]; }

bool arraysExist() {
    return Xgrid && Ygrid && zval && markij && g13ij && pointbed && areaij && algorithm2ij && nolevelsij &&
           activeij && MGcell && unstruct2A && unstruct2B && unstruct2C && unstruct2D && unstruct2E && unstruct2F &&
           toplevelij && Cpoint1 && Fcell1 && Fpoint1 && Px;
}

// Corner grid points of column (i, j), corners 1..4.
constexpr int CornerDi[4] = {-1, 0, 0, -1};
constexpr int CornerDj[4] = {-1, -1, 0, 0};

// --- prologue -------------------------------------------------------------------

struct LevelRange {
    double zmin = 1e20, zmax = -1e20, depth = 0;
};

// Level check and depth scan over the grid points of the ordinary blocks.
// False when F 369 found a level out of range outside a computation thread
// (on a computation thread it halts for ever).
bool scanLevels(LevelRange& r) {
    auto bad = [](double v) { return std::isnan(v) || v < -1000.0 || v > 10000.0; };
    const bool check = Fint(369) == 1;
    for (int n = 1; n <= NoBlocks; ++n) {
        const BlockRecord& b = BlockTable[n];
        if (!ordinaryBlock(b)) continue;
        for (int j = b.jstart - 1; j <= b.jend; ++j)
            for (int i = b.istart - 1; i <= b.iend; ++i) {
                const double bed = bedAt(i, j), surface = surfaceAt(i, j);
                r.zmax = std::max(r.zmax, surface);
                r.zmin = std::min(r.zmin, bed);
                r.depth = std::max(r.depth, surface - bed);
                if (check && (bad(surface) || bad(bed))) {
                    {
                        LogScope log;
                        log.printf("Bug found for z values in grid: (%d,%d), Iter = %d\n", i, j, Iter.load());
                        log.printf("Z levels: %lf %lf\n", bed, surface);
                        log.printf("Iter = %d\n", Iter.load());
                    }
                    if (!isComputationThread()) {
                        StatusText.set("Bug in grid found");
                        return false;
                    }
                    PauseFlag = 40;
                    haltPoint(40, "Bug in grid found");
                }
            }
    }
    return true;
}

// --- point and cell counts ------------------------------------------------------

// Mean bed roughness of the bed cells of the four columns around grid point
// (i, j), each index clamped into the block's columns.
double meanRoughness(int i, int j, int istart, int iend, int jstart, int jend) {
    const long capacity = bedCellCapacity();
    double sum = 0;
    for (int di = 0; di <= 1; ++di)
        for (int dj = 0; dj <= 1; ++dj) {
            const int ci = std::min(std::max(i + di, istart), iend), cj = std::min(std::max(j + dj, jstart), jend);
            const int b = pointbed[ci][cj];
            if (b >= 0 && b < capacity) sum += Broughness[b];
        }
    return 0.25 * sum;
}

// Regular points for a top level c above the bed, not classed dry or shallow.
int deepPointCount(double c, double scale) {
    const double x = std::pow(c * scale, Freal(87)) * (nk - 2) * CountFactor + 2;
    if (!(x >= 2)) return 2;
    if (x >= nk) return nk;  // compared before the conversion, which could overflow
    return static_cast<int>(x);
}

// Points of the zdistrib levels between the top and the surface, plus the
// surface itself when it lies above the top.
int extraPointCount(double top, double surface, double d) {
    int n = 0;
    for (int k = 0; k < nk; ++k) {
        const double z = zdistrib(k);
        if (top + d / 2 < z && z < surface - d / 2) ++n;
    }
    if (surface > top + SurfaceTolerance) ++n;
    return n;
}

// Step 18: regular layers and cells of the columns from their corners.
void columnLayers(const BlockRecord& b) {
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            int regular = 0, extra = 0;
            for (int m = 0; m < 4; ++m) {
                const int qi = i + CornerDi[m], qj = j + CornerDj[m];
                regular = std::max(regular, unstruct2A[qi][qj] - 1);
                extra = std::max(extra, nolevelsij[qi][qj] - unstruct2A[qi][qj]);
            }
            unstruct2B[i][j] = regular;
            activeij[i][j] = regular + extra;
        }
}

// F 492: the points of a grid side between two columns get levels. Rule 2:
// sides whose points have no more levels than the larger column has cells
// take that count + 1; rule 1: dry sides between two columns marked in
// blockcellij take 2. Both leave a thin water depth (F 94 1st) there.
void raiseSidePoints(const BlockRecord& b, int rule) {
    const double thin = Freal(94, 1);
    auto side = [&](int p1i, int p1j, int p2i, int p2j, int c1i, int c1j, int c2i, int c2j) {
        int levels = 0;
        if (rule == 2) {
            const int cells = std::max(activeij[c1i][c1j], activeij[c2i][c2j]);
            if (std::max(nolevelsij[p1i][p1j], nolevelsij[p2i][p2j]) > cells) return;
            levels = cells + 1;
        } else {
            if (nolevelsij[p1i][p1j] != 1 || nolevelsij[p2i][p2j] != 1) return;
            if (!(blockcellij[c1i][c1j] > 0 && blockcellij[c2i][c2j] > 0)) return;
            levels = 2;
        }
        for (int m = 0; m < 2; ++m) {
            const int qi = m == 0 ? p1i : p2i, qj = m == 0 ? p1j : p2j;
            nolevelsij[qi][qj] = unstruct2A[qi][qj] = levels;
            zval[qi][qj][nk] = zval[qi][qj][1] + thin;
        }
    };
    for (int j = b.jstart; j <= b.jend - 1; ++j)
        for (int i = b.istart; i <= b.iend - 1; ++i) {
            side(i, j - 1, i, j, i, j, i + 1, j);
            side(i - 1, j, i, j, i, j, i, j + 1);
        }
}

// --- overflow -------------------------------------------------------------------

[[noreturn]] void pointOverflow(long points) {
    fatalLog(-4, "Error in grid generation, NoPoints = %d, increase numbers on F 65 data set\n\n",
             static_cast<int>(std::min<long>(points, INT_MAX)));
}

// --- point columns -------------------------------------------------------------

bool cornerOfCells(int i, int j) {
    return activeij[i][j] > 0 || activeij[i + 1][j] > 0 || activeij[i][j + 1] > 0 || activeij[i + 1][j + 1] > 0;
}

void addPoint(int i, int j, double z) {
    if (NoPoints + 1L > pointCapacity()) pointOverflow(NoPoints + 1L);
    ++NoPoints;
    Px[NoPoints] = Xgrid[i][j];
    Py[NoPoints] = Ygrid[i][j];
    Pz[NoPoints] = z;
}

// Step 25: the point column of every grid point that a column with cells uses.
void makePointColumns(const BlockRecord& b, const Options& o) {
    const double g = o.spacing;
    for (int j = b.jstart - 1; j <= b.jend; ++j)
        for (int i = b.istart - 1; i <= b.iend; ++i) {
            const int nl = nolevelsij[i][j];
            if (nl <= 0 || !cornerOfCells(i, j)) continue;
            unstruct2C[i][j] = NoPoints + 1;
            const double bed = bedAt(i, j), surface = surfaceAt(i, j), top = toplevelij[i][j];
            const double height = std::max(top - bed, 0.0);
            const int a = std::max(unstruct2A[i][j], 1);
            const double span = std::max(a - 1, 1);
            double z = bed;
            for (int k = 1; k <= a; ++k) {
                const double r = g > 1 ? std::pow((k - 1) / span, g) : 1 - std::pow((a - k) / span, 1 / g);
                z = bed + r * height;
                if (o.belowSurface) z = std::min(z, surface);
                addPoint(i, j, z);
            }
            int made = a;
            if (o.variant == 1 && top > bed) {
                const double d = a > 1 ? (top - bed) / (a - 1) : top - bed;
                for (int k = 0; k < nk; ++k) {
                    const double level = zdistrib(k);
                    if (top + d / 2 < level && level < surface - d / 2) {
                        z = level;
                        addPoint(i, j, z);
                        ++made;
                    }
                }
                if (surface > top - SurfaceTolerance) {
                    z = surface;
                    addPoint(i, j, z);
                    ++made;
                }
            }
            // A correction may have raised the count beyond what was made.
            for (; made < nl; ++made) addPoint(i, j, z);
        }
}

// --- cells and faces ------------------------------------------------------------

// Regular face intervals (A - 1, at least 0) and extra face intervals of a
// side from point (i1, j1) to (i2, j2).
struct SideCounts {
    int regular, extra;
};

SideCounts sideCounts(int i1, int j1, int i2, int j2) {
    const int a = std::max(unstruct2A[i1][j1], unstruct2A[i2][j2]);
    const int e = std::max({nolevelsij[i1][j1] - unstruct2A[i1][j1], nolevelsij[i2][j2] - unstruct2A[i2][j2], 0});
    return {std::max(a - 1, 0), e};
}

// Step 26: the cells of the columns, numbered from the lowest upward.
void numberCells(const BlockRecord& b) {
    long total = NoCells;
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            if (activeij[i][j] <= 0) continue;
            algorithm2ij[i][j] = static_cast<int>(std::min<long>(total + 1, INT_MAX));
            zval[i][j][0] = algorithm2ij[i][j];
            total += activeij[i][j];
        }
    const int capacity = cellCapacity();
    if (total >= capacity - 1L)
        fatalLog(-4,
                 "Error in grid generation, NoCells = %d, MaxCeller = %d\n"
                 "Increase numbers on the F 65 data set in the control file\n\n",
                 static_cast<int>(std::min<long>(total, INT_MAX)), capacity);
    NoCells = static_cast<int>(total);
}

// First faces of the block's groups: sides on lines i, sides on lines j,
// horizontal faces; `end` is the next free number.
struct FaceGroups {
    int lineI, lineJ, horizontal, end;
};

// Step 27: face numbers reserved per side and per column.
FaceGroups numberFaces(const BlockRecord& b) {
    long next = NoSurfaces + 1L;
    FaceGroups g;
    auto reserve = [&](int& first, long count) {
        if (count <= 0) return;
        first = static_cast<int>(std::min<long>(next, INT_MAX));
        next += count;
    };
    g.lineI = static_cast<int>(std::min<long>(next, INT_MAX));
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart - 1; i <= b.iend; ++i) {
            if (activeij[i][j] <= 0 && activeij[i + 1][j] <= 0) continue;
            const SideCounts s = sideCounts(i, j - 1, i, j);
            reserve(unstruct2D[i][j], s.regular + s.extra);
        }
    g.lineJ = static_cast<int>(std::min<long>(next, INT_MAX));
    for (int i = b.istart; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) {
            if (activeij[i][j] <= 0 && activeij[i][j + 1] <= 0) continue;
            const SideCounts s = sideCounts(i - 1, j, i, j);
            reserve(unstruct2F[i][j], s.regular + s.extra);
        }
    g.horizontal = static_cast<int>(std::min<long>(next, INT_MAX));
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i)
            if (activeij[i][j] > 0) reserve(unstruct2E[i][j], activeij[i][j] + 1L);
    const int capacity = faceCapacity();
    if (next >= capacity - 1L)
        fatalLog(-4,
                 "Error in grid generation, NoSurfaces = %d, MaxFlater = %d\n"
                 "Increase numbers on the F 65 data set in the control file\n\n",
                 static_cast<int>(std::min<long>(next, INT_MAX)), capacity);
    g.end = static_cast<int>(next);
    NoSurfaces = g.end;
    return g;
}

// The cell of column (i, j) at layer `fromTop` below its top regular layer
// (regular) or its top cell (extra), 0 where the column has none.
int regularCell(int i, int j, int fromTop) {
    if (activeij[i][j] <= 0 || unstruct2B[i][j] - 1 - fromTop < 0) return 0;
    return algorithm2ij[i][j] + unstruct2B[i][j] - 1 - fromTop;
}
int extraCell(int i, int j, int fromTop) {
    if (activeij[i][j] <= 0 || activeij[i][j] - 1 - fromTop < unstruct2B[i][j]) return 0;
    return algorithm2ij[i][j] + activeij[i][j] - 1 - fromTop;
}

// The lower and upper point of grid point (i, j) for a face at layer t from the top.
struct Edge {
    int low, up;
};
Edge regularEdge(int i, int j, int t, bool lowest) {
    const int first = unstruct2C[i][j], a = unstruct2A[i][j];
    if (a <= 1) return {first, first};
    return {lowest ? first : first + std::max(a - 2 - t, 1), first + std::max(a - 1 - t, 1)};
}
Edge extraEdge(int i, int j, int t) {
    const int first = unstruct2C[i][j], a = unstruct2A[i][j], nl = nolevelsij[i][j];
    return {first + std::max(nl - 2 - t, a - 1), first + std::max(nl - 1 - t, a - 1)};
}

// Step 28: the faces of one side from q1 to q2 between columns c1 and c2.
// alongJ: a side on line i (from (i, j-1) to (i, j)), with the slot order of
// an east face; else a side on line j, with that of a north face.
void makeSideFaces(int f0, int q1i, int q1j, int q2i, int q2j, int c1i, int c1j, int c2i, int c2j, bool lineI) {
    const SideCounts s = sideCounts(q1i, q1j, q2i, q2j);
    auto write = [&](int f, int cell1, int cell2, Edge e1, Edge e2) {
        Fcell1[f] = cell1;
        Fcell2[f] = cell2;
        Fpoint1[f] = e1.low;
        if (lineI) {
            Fpoint2[f] = e2.low;
            Fpoint3[f] = e2.up;
            Fpoint4[f] = e1.up;
        } else {
            Fpoint2[f] = e1.up;
            Fpoint3[f] = e2.up;
            Fpoint4[f] = e2.low;
        }
    };
    for (int t = 0; t < s.regular; ++t) {
        const bool lowest = t == s.regular - 1;
        const int cell1 = lowest ? (activeij[c1i][c1j] > 0 ? algorithm2ij[c1i][c1j] : 0) : regularCell(c1i, c1j, t);
        const int cell2 = lowest ? (activeij[c2i][c2j] > 0 ? algorithm2ij[c2i][c2j] : 0) : regularCell(c2i, c2j, t);
        write(f0 + s.regular - 1 - t, cell1, cell2, regularEdge(q1i, q1j, t, lowest), regularEdge(q2i, q2j, t, lowest));
    }
    for (int t = 0; t < s.extra; ++t)
        write(f0 + s.regular + s.extra - 1 - t, extraCell(c1i, c1j, t), extraCell(c2i, c2j, t),
              extraEdge(q1i, q1j, t), extraEdge(q2i, q2j, t));
}

// Step 29: the bed face and the faces above every cell of column (i, j).
void makeHorizontalFaces(int i, int j) {
    const int f0 = unstruct2E[i][j], n = activeij[i][j], regular = unstruct2B[i][j], lowest = algorithm2ij[i][j];
    int* slot[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    for (int m = 0; m <= n; ++m) {
        const int f = f0 + m;
        Fcell1[f] = m == 0 ? 0 : lowest + m - 1;
        Fcell2[f] = m == n ? 0 : lowest + m;
        for (int k = 0; k < 4; ++k) {
            const int qi = i + CornerDi[k], qj = j + CornerDj[k];
            const int first = unstruct2C[qi][qj], a = unstruct2A[qi][qj], nl = nolevelsij[qi][qj];
            int p;
            if (m == 0)
                p = first;
            else if (m <= regular)
                p = a <= 1 ? first : first + std::max(a - 1 - (regular - m), 1);
            else
                p = first + std::max(nl - 1 - (n - m), a - 1);
            slot[k][f] = p;
        }
    }
}

// Step 30: faces, neighbours and corners of the cells from the faces, in face
// order (sides on lines i, on lines j, then horizontal faces).
void linkCells(const FaceGroups& g) {
    struct Link {
        int *face1, *face2, *cell1, *cell2;
        int* corner1[4];  // corners of Fcell1 held by Fpoint1..4
        int* corner2[4];  // corners of Fcell2
    };
    const Link links[3] = {
        {Csurfe, Csurfw, Ccelle, Ccellw, {Cpoint2, Cpoint3, Cpoint7, Cpoint6}, {Cpoint1, Cpoint4, Cpoint8, Cpoint5}},
        {Csurfn, Csurfs, Ccelln, Ccells, {Cpoint4, Cpoint8, Cpoint7, Cpoint3}, {Cpoint1, Cpoint5, Cpoint6, Cpoint2}},
        {Csurft, Csurfb, Ccellt, Ccellb, {Cpoint5, Cpoint6, Cpoint7, Cpoint8}, {Cpoint1, Cpoint2, Cpoint3, Cpoint4}},
    };
    const int bounds[4] = {g.lineI, g.lineJ, g.horizontal, g.end};
    const int* points[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    for (int group = 0; group < 3; ++group) {
        const Link& l = links[group];
        for (int f = bounds[group]; f < bounds[group + 1]; ++f) {
            const int c1 = Fcell1[f], c2 = Fcell2[f];
            if (c1 > 0) {
                l.face1[c1] = f;
                l.cell1[c1] = c2;
                for (int k = 0; k < 4; ++k) l.corner1[k][c1] = points[k][f];
            }
            if (c2 > 0) {
                l.face2[c2] = f;
                l.cell2[c2] = c1;
                for (int k = 0; k < 4; ++k) l.corner2[k][c2] = points[k][f];
            }
        }
    }
}

void generateBlock(BlockRecord& b, const Options& o, double scale) {
    b.cellstart = NoCells + 1;
    b.surfstart = NoSurfaces + 1;
    b.pointstart = NoPoints + 1;
    CountFactor = b.nested == 1 ? 1.0 : Freal(192);

    countVerticalCells2(b.istart, b.iend, b.jstart, b.jend, scale);
    adjustLevelCounts(b.istart, b.iend, b.jstart, b.jend);
    if (Fint(503) > 0) {
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) activeij[i][j] = columnCount(i, j);
        trimCornerLevels();
    }
    columnLayers(b);
    const int f492 = Fint(492);
    if (f492 == 1 || f492 == 2) {
        raiseSidePoints(b, f492);
        columnLayers(b);
    }
    if (G13Count > 0)
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i)
                if (g13ij[i][j] == 1) activeij[i][j] = 0;
    if (Fint(506) > 0) correctColumnCells(b.istart, b.iend, b.jstart, b.jend);
    if (Fint(394) > 1000) markMultiCellSides();
    if (Fint(394) > 0 && NoBedCells > 0) removePonds();
    if (Fint(506) == 0 || Fint(394) == 2) correctColumnCells(b.istart, b.iend, b.jstart, b.jend);
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i) {
            unstruct2B[i][j] = std::min(unstruct2B[i][j], activeij[i][j]);
            if (activeij[i][j] > nk - 1)
                fatalLog(-4,
                         "Error in grid generation, column (%d,%d) has %d cells, more than nk - 1 = %d\n"
                         "Increase the 3rd integer on the G 1 data set in the control file\n\n",
                         i, j, activeij[i][j], nk - 1);
        }

    makePointColumns(b, o);
    numberCells(b);
    const FaceGroups g = numberFaces(b);
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart - 1; i <= b.iend; ++i)
            if (unstruct2D[i][j] > 0) makeSideFaces(unstruct2D[i][j], i, j - 1, i, j, i, j, i + 1, j, true);
    for (int i = b.istart; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j)
            if (unstruct2F[i][j] > 0) makeSideFaces(unstruct2F[i][j], i - 1, j, i, j, i, j, i, j + 1, false);
    for (int j = b.jstart; j <= b.jend; ++j)
        for (int i = b.istart; i <= b.iend; ++i)
            if (activeij[i][j] > 0) makeHorizontalFaces(i, j);
    linkCells(g);

    NoSurfaces -= 1;
    b.cellend = NoCells;
    b.surfend = NoSurfaces;
    b.pointend = NoPoints;
    b.active = 1;
}

// --- tail ---------------------------------------------------------------------------

// Bed cells of the first iterations: one per column of the ordinary blocks,
// i outer and j inner, dry columns included; the lowest cell names it.
void numberBedCells() {
    if (!Cbedcell) return;
    if (Iter.load() < 2 && Bkooi && Bkooj) {
        const long capacity = bedCellCapacity();
        const bool bottomCells = Bcellb && Fint(36) == 0 && Fint(37) == 0;
        long n = 0;
        for (int nb = 1; nb <= NoBlocks; ++nb) {
            const BlockRecord& r = BlockTable[nb];
            if (!ordinaryBlock(r)) continue;
            for (int i = r.istart; i <= r.iend; ++i)
                for (int j = r.jstart; j <= r.jend && n + 1 < capacity; ++j) {
                    const int b = static_cast<int>(++n);
                    pointbed[i][j] = b;
                    const int lowest = static_cast<int>(zval[i][j][0]);
                    if (lowest > 0) Cbedcell[lowest] = b;
                    if (bottomCells) Bcellb[b] = lowest;
                    Bkooi[b] = i;
                    Bkooj[b] = j;
                }
        }
    }
    Cbedcell[0] = 0;
    if (Bkooi) Bkooi[0] = 0;
    if (Bkooj) Bkooj[0] = 0;
}

// F 548: multi-cell columns beside a one-cell column carry their count.
void markMixingColumns() {
    const long capacity = bedCellCapacity();
    for (int nb = 1; nb <= NoBlocks; ++nb) {
        const BlockRecord& r = BlockTable[nb];
        if (!ordinaryBlock(r)) continue;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int b = pointbed[i][j];
                if (b < 0 || b >= capacity) continue;
                const int n = activeij[i][j];
                const bool besideOne = activeij[i - 1][j] == 1 || activeij[i + 1][j] == 1 ||
                                       activeij[i][j + 1] == 1 || activeij[i][j - 1] == 1;
                Bmixflag[b] = n >= 2 && besideOne ? n : 0;
            }
    }
    Bmixflag[0] = 1;
}

}  // namespace

void clearGridArrays() {
    NoPoints = NoCells = NoSurfaces = 0;
    NoConnections = 0;  // the cleared connecting faces must not be paired again
    GridRenumber = 1;
    GridRegenerated = 1;
    refreshCapacityLimits();
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) markij[i][j] = algorithm2ij[i][j];
    const bool capped = generatorVariant() == 1;
    const double reach = Freal(509);
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            nolevelsij[i][j] = unstruct2A[i][j] = activeij[i][j] = unstruct2B[i][j] = unstruct2C[i][j] = 0;
            algorithm2ij[i][j] = unstruct2D[i][j] = unstruct2F[i][j] = unstruct2E[i][j] = 0;
            std::fill(MGcell[i][j], MGcell[i][j] + nk + 2, 0);
            toplevelij[i][j] = capped ? std::min(surfaceAt(i, j), bedAt(i, j) + reach) : surfaceAt(i, j);
        }
    if (ConnectingSurfaces) {
        std::size_t e[4] = {0, 0, 0, 0};
        const int extent = unstructuredArrayExtents("ConnectingSurfaces", e) > 0 ? static_cast<int>(e[0]) : 0;
        const int entries = std::min(Fint(65, 5), extent);
        for (int k = 0; k < entries; ++k) ConnectingSurfaces[k][0] = ConnectingSurfaces[k][1] = 0;
    }
    auto clear = [](int* a, int n) {
        if (a && n > 0) std::fill(a, a + n, 0);
    };
    const int cells = cellCapacity();
    for (int* a : {Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft, Ccells, Ccelle, Ccelln, Ccellw, Ccellb, Ccellt,
                   Ckind, Cdamp, Ctrekant, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8})
        clear(a, cells);
    if (Fint(137) > 0) {
        for (int* a : {CnoSouth, CnoEast, CnoWest, CnoNorth}) clear(a, cells);
        for (int** rows : {CnbSouth, CnbEast, CnbWest, CnbNorth})
            if (rows)
                for (int c = 0; c < cells; ++c) clear(rows[c], nk);
    }
    const int faces = faceCapacity();
    for (int* a : {Fcell1, Fcell2, Fcell11, Fcell22, Ftype1, Ftype2, Fkind}) clear(a, faces);
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) zval[i][j][0] = 0;
}

void countVerticalCells2(int istart, int iend, int jstart, int jend, double scale) {
    const double dry = Freal(94, 1), shallow = Freal(94, 2), f531 = Freal(531);
    const bool rough = f531 > 1e-5 && pointbed && Broughness && pointbed[istart][jstart] >= 1;
    const bool extras = generatorVariant() == 1;
    for (int j = jstart - 1; j <= jend; ++j)
        for (int i = istart - 1; i <= iend; ++i) {
            const double bed = bedAt(i, j), top = toplevelij[i][j], c = top - bed;
            int a;
            if (!(c >= dry))
                a = 1;
            else if (c < shallow || (rough && f531 < meanRoughness(i, j, istart, iend, jstart, jend) / c))
                a = 2;
            else
                a = deepPointCount(c, scale);
            unstruct2A[i][j] = a;
            int nl = a;
            if (extras && c > 0) nl += extraPointCount(top, surfaceAt(i, j), a > 1 ? c / (a - 1) : c);
            nolevelsij[i][j] = nl;
        }
}

int Unstructure2() {
    StatusText.set("Unstructure2 grid generation");
    if (stimet < 0.001 || Fletter(1) == 'D') logPrintf("Generating grid with F 64 %d algorithm2. \n", Fint(64));
    if (!generatorArraysReady(arraysExist)) return -1;
    checkBlockRanges();
    const Options options = readOptions();

    clearGridArrays();
    LevelRange levels;
    if (!scanLevels(levels)) return -1;
    MaxDepth = std::max(MaxDepth, levels.depth);
    if (Freal(209) > 0) MaxDepth = Freal(209);
    const double scale = 1.0 / (MaxDepth + 1e-10);
    if (!G3Flag && options.variant == 1 && nk > 1 && levels.zmin <= levels.zmax)
        for (int k = 0; k < nk && k < MaxG3Levels; ++k)
            G3Level[k + 1] =
                levels.zmin + (levels.zmax - levels.zmin) * std::pow(static_cast<double>(k) / (nk - 1), Freal(510));
    computePlanAreas();
    if (Freal(94, 1) < 0) setDryDepths();
    if ((Fint(236, 1) > 1 || Fint(262, 1) > 0) && NoBlocks > 1) NoBlocks -= 1;

    for (int n = 1; n <= NoBlocks; ++n)
        if (generatedBlock(BlockTable[n])) generateBlock(BlockTable[n], options, scale);
    CountFactor = 1.0;

    CellFirst = 1;
    FaceFirst = 1;
    CellLast = NoCells;
    FaceLast = NoSurfaces;
    if (Fletter(1) == 'D') checkGrid();
    if (const int listed = listNestedBoundaryCells()) return listed;
    numberBedCells();
    zval[0][0][1] = 0;
    zval[0][0][nk] = 0;
    smoothWetEdge();
    slideBlock();
    NoBlocksGenerated = NoBlocks;
    NoCellsGenerated = NoCells;
    NoSurfacesGenerated = NoSurfaces;
    NoBlockConnectionsGenerated = NoBlockConnections;
    NoConnectionsGenerated = NoConnections;
    if ((Fint(314, 1) > 0 || Fint(314, 2) > 0) && (!DischargeGroups || DischargeGroups[1].surfno == 0))
        setUpDefaultDischargeGroups();
    if (Fint(548) > 0 && Bmixflag) markMixingColumns();
    StatusText.set("End Unstructure2");
    MetricComputed = 0;
    return 0;
}
