#include "core/surface/pressure_rule.h"

#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/grid_point_cells.h"
#include "core/surface/level_blocks.h"
#include "core/surface/reference_level.h"
#include "core/surface/weir_factors.h"

namespace {

enum class Variant { Averaged, Unrelaxed, TwoReferences, Plain };

bool isBedCell(int b) { return b >= 1 && b <= NoBedCells; }
bool isColumn(int i, int j) { return i >= 1 && i <= ni && j >= 1 && j <= nj; }

// Settings and reference values of one application of the rule.
// The furthest lift of the F 132 floor in the current update (lastFloorLift).
FloorLift Lifted;

struct Rule {
    Variant variant = Variant::Plain;
    bool twoReferences = false;   // second reference column with cells
    bool columnPressure = false;  // F 233 6/7: column mean pressure instead of the surface cell's
    bool weirPressure = false;    // F 477 3: the pressure term also scaled by WeirSlopeFactor
    double relax = 0.1;           // G 6 (4th)
    double froude = 0;            // F 132, acts above 0.5
    double maxSlope = 0;          // F 148, acts above 0
    bool damp = false;            // F 517 1
    double minDepth = 0;          // F 94 (1st)
    double x1 = 0, y1 = 0;        // plan centre of the reference cell
    double x2 = 0, y2 = 0;        // plan centre of the second reference cell
    // One reference: the mean of the level rises q the pressures ask of the
    // four corner points of the reference column, beyond the column's own.
    // The targets are lowered by it, so that those corners, whose mean is the
    // top of the reference cell, settle at the reference level instead of
    // this much above it (each corner also reads the columns around it).
    double anchor = 0;
};

bool averagedSumsExist() { return f143level && f143value && f143mark && f143count && f143flag; }

// Plan centre of the reference cell of the time log.
void referenceCentre(double& x, double& y) {
    const int c = referenceColumnBottom();
    if (isCell(c)) {
        x = Cxcenter[c];
        y = Cycenter[c];
        return;
    }
    // No cell anywhere (the reference step stops the update before that; a
    // direct call): the middle of the column's corner points.
    x = y = 0;
    if (iPres < 1 || iPres > ni + 1 || jPres < 1 || jPres > nj + 1) return;
    x = 0.25 * (Xgrid[iPres - 1][jPres - 1] + Xgrid[iPres][jPres - 1] + Xgrid[iPres][jPres] + Xgrid[iPres - 1][jPres]);
    y = 0.25 * (Ygrid[iPres - 1][jPres - 1] + Ygrid[iPres][jPres - 1] + Ygrid[iPres][jPres] + Ygrid[iPres - 1][jPres]);
}

Rule setUp() {
    Rule r;
    const int f143 = Fint(143);
    if (f143 == 1 || f143 == 2) {
        if (averagedSumsExist()) {
            r.variant = Variant::Averaged;
        } else {
            static bool warned = false;
            if (!warned) {
                warned = true;
                logPrintf("Warning: F 143 without its pressure sums, the surface follows the current pressure\n");
            }
        }
    }
    const int x = Gint(6, 2) != 0 && isColumn(iPres2, jPres2) ? static_cast<int>(zval[iPres2][jPres2][0]) : 0;
    r.twoReferences = isCell(x);
    if (r.twoReferences) {
        r.x2 = Cxcenter[x];
        r.y2 = Cycenter[x];
        referenceCentre(r.x1, r.y1);
    }
    if (r.variant != Variant::Averaged) {
        if (Fint(480) >= 1) r.variant = Variant::Unrelaxed;
        else if (r.twoReferences) r.variant = Variant::TwoReferences;
        else r.variant = Variant::Plain;
    }
    r.columnPressure = (Fint(233) == 6 || Fint(233) == 7) && BcolumnPressure &&
                       (r.variant == Variant::Plain || r.variant == Variant::Unrelaxed);
    r.weirPressure = Fint(477) == 3;
    r.relax = Greal(6, 4);
    r.froude = Freal(132);
    r.maxSlope = Freal(148);
    r.damp = Fint(517) == 1 && r.variant == Variant::Plain;
    r.minDepth = Freal(94, 1);
    return r;
}

// F 143: the sampled pressure sums of every sampled cell column become the
// pressure the column is taken to have at the current iteration count.
void averageSampledPressures() {
    const double t = ItersSinceSurfaceUpdate;
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        if (!isLevelBlock(b)) continue;
        const BlockRecord& r = BlockTable[b];
        const int i0 = std::max(r.istart, 1), i1 = std::min(r.iend, ni);
        const int j0 = std::max(r.jstart, 1), j1 = std::min(r.jend, nj);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const int n = f143flag[i][j];
                if (n < 2) continue;
                const double mean = f143level[i][j] / n;
                // Samples that all share one iteration count give no slope: keep the mean.
                const long long spread = static_cast<long long>(n) * f143count[i][j] -
                                         static_cast<long long>(f143mark[i][j]) * f143mark[i][j];
                if (Fint(143) == 2 || spread == 0) {
                    f143level[i][j] = mean;
                    continue;
                }
                const double tMean = static_cast<double>(f143mark[i][j]) / n;
                const double sxy = (f143value[i][j] - f143level[i][j] * tMean) / (n - 1);
                const double sxx = (f143count[i][j] - f143mark[i][j] * tMean) / (n - 1);
                f143level[i][j] = mean + sxy / sxx * (t - tMean);
            }
    }
}

// The cells around grid point (i, j) as the rule sees them: `cells` ends up
// with the top cells, `n` the number set. False when all four columns are dry.
bool gridPointCells(int i, int j, int cells[4], int& n) {
    gridPointLowestCells(i, j, cells);
    if (!cells[0] && !cells[1] && !cells[2] && !cells[3]) return false;
    // The F 64 grids with their own top layers complete the top cells across block sides.
    if (F64Flag == 1) toTopCells(cells);
    n = 0;
    for (int s = 0; s < 4; ++s)
        if (cells[s]) ++n;
    if (NoBlocks >= 2) {
        completeGridPointCells(cells);
        n = completeGridPointCells(cells);
    }
    if (F64Flag != 1) toTopCells(cells);
    return n > 0;
}

double cellPressure(const Rule& r, int c) {
    if (!r.columnPressure) return Cpres[c];
    const int b = Cbedcell[c];
    return isBedCell(b) ? BcolumnPressure[b] : 0.0;
}

// Mean pressure of the sampled sums over the columns of the cells that are set.
double averagedPressure(const int cells[4], int n) {
    double sum = 0;
    for (int s = 0; s < 4; ++s) {
        const int c = cells[s];
        if (!c) continue;
        const int b = Cbedcell[c];
        if (!isBedCell(b)) continue;
        const int bi = Bkooi[b], bj = Bkooj[b];
        if (bi < 0 || bi > ni + 1 || bj < 0 || bj > nj + 1) continue;
        sum += f143level[bi][bj];
    }
    return sum / n;
}

// Level change that brings the two-reference mean of pressure and level into balance.
double twoReferenceChange(const Rule& r, int i, int j, double P, double z) {
    const double d1 = std::hypot(Xgrid[i][j] - r.x1, Ygrid[i][j] - r.y1);
    const double d2 = std::hypot(Xgrid[i][j] - r.x2, Ygrid[i][j] - r.y2);
    const double w = d1 / (d1 + d2 + 1e-20);
    const double pRef = (1 - w) * GlobPresRef + w * PresRef2;
    const double zRef = (1 - w) * GlobZRef + w * ZRef2;
    return r.relax * (LevelPerPascal * (P - pRef) - (z - zRef));
}

// Level band the F 148 slope allows against the grid point's neighbours in
// the block (empty when hi < lo).
void slopeBand(const Rule& r, int i, int j, int i0, int i1, int j0, int j1, double& lo, double& hi) {
    lo = -100000;
    hi = 100000;
    auto neighbour = [&](int a, int b) {
        const double L = std::hypot(Xgrid[a][b] - Xgrid[i][j], Ygrid[a][b] - Ygrid[i][j]);
        const double zn = zval[a][b][nk];
        lo = std::max(lo, zn - r.maxSlope * L);
        hi = std::min(hi, zn + r.maxSlope * L);
    };
    if (i > i0) neighbour(i - 1, j);
    if (i < i1) neighbour(i + 1, j);
    if (j < j1) neighbour(i, j + 1);
    if (j > j0) neighbour(i, j - 1);
}

// dz moved into the slope band, or dropped when the band is empty.
double slopeLimited(const Rule& r, int i, int j, int i0, int i1, int j0, int j1, double z, double dz) {
    double lo, hi;
    slopeBand(r, i, j, i0, i1, j0, j1, lo, hi);
    if (hi < lo) return 0;
    return std::max(std::min(dz, hi - z), lo - z);
}

// The depth of Froude number F 132 for the mean velocity (u, v) of the top cells.
double froudeDepth(const Rule& r, double u, double v) { return (u * u + v * v) / (r.froude * r.froude * 9.81); }

// The pressure of grid point (i, j) as the rule reads it (the mean over its
// surface cells, `cells` and `n` as gridPointCells leaves them); false when
// its four columns are dry.
bool pointPressure(const Rule& r, int i, int j, int cells[4], int& n, double& P) {
    n = 0;
    if (!gridPointCells(i, j, cells, n)) return false;
    P = 0;
    if (r.variant == Variant::Averaged) {
        P = averagedPressure(cells, n);
    } else {
        for (int s = 0; s < 4; ++s)
            if (cells[s]) P += cellPressure(r, cells[s]);
        P /= n;
    }
    return true;
}

// The level rise the pressure P asks of a grid point above the reference
// level (the single-reference forms).
double askedRise(const Rule& r, double P, double pRef) {
    double q = LevelPerPascal * (P - pRef);
    if (r.weirPressure && r.variant == Variant::Plain) q *= WeirSlopeFactor;
    return q;
}

// The anchor of the single-reference forms (Rule::anchor): what the
// pressures ask of the reference column's corner points beyond what the
// column's own top cell asks (in a run nothing: the reference pressure is
// that cell's). 0 with two references, with the reference from the group's
// faces (F 416) and without a wet reference column.
double referenceAnchor(const Rule& r, double pRef, int iRef, int jRef) {
    if (r.twoReferences || r.variant == Variant::TwoReferences || Fint(416, 1) > 0) return 0;
    if (!isColumn(iRef, jRef)) return 0;
    const int bottom = static_cast<int>(zval[iRef][jRef][0]);
    if (!isCell(bottom)) return 0;
    const double own = r.variant == Variant::Averaged ? f143level[iRef][jRef] : cellPressure(r, topOf(bottom));
    const int corners[4][2] = {{iRef - 1, jRef - 1}, {iRef, jRef - 1}, {iRef, jRef}, {iRef - 1, jRef}};
    double sum = 0;
    int m = 0;
    for (const auto& c : corners) {
        int cells[4];
        int n = 0;
        double P = 0;
        if (!pointPressure(r, c[0], c[1], cells, n, P)) continue;
        sum += askedRise(r, P, pRef);
        ++m;
    }
    return m > 0 ? sum / m - askedRise(r, own, pRef) : 0;
}

void correctGridPoint(const Rule& r, int i, int j, int i0, int i1, int j0, int j1) {
    int cells[4];
    int n = 0;
    double P = 0;
    if (!pointPressure(r, i, j, cells, n, P)) return;

    // Mean velocity of the top cells (F 143: of the four columns themselves).
    int tops[4] = {cells[0], cells[1], cells[2], cells[3]};
    if (r.variant == Variant::Averaged) {
        gridPointLowestCells(i, j, tops);
        toTopCells(tops);
    }
    double u = 0, v = 0;
    for (int s = 0; s < 4; ++s)
        if (tops[s]) {
            u += Cxvel[tops[s]];
            v += Cyvel[tops[s]];
        }
    u /= n;
    v /= n;

    const double z = zval[i][j][nk];
    const double zb = zval[i][j][1];
    double dz = 0;
    switch (r.variant) {
    case Variant::Plain:
        dz = r.relax * WeirSlopeFactor * (askedRise(r, P, GlobPresRef) - r.anchor - (z - GlobZRef));
        break;
    case Variant::Unrelaxed:
        dz = askedRise(r, P, GlobPresRef) - r.anchor - (z - GlobZRef);
        break;
    case Variant::TwoReferences:
        dz = twoReferenceChange(r, i, j, P, z);
        break;
    case Variant::Averaged:
        dz = r.twoReferences ? twoReferenceChange(r, i, j, P, z)
                             : r.relax * (askedRise(r, P, GlobPresRef) - r.anchor - (z - GlobZRef));
        break;
    }

    // The depth never falls below the depth of Froude number F 132.
    if (r.froude > 0.5 && z > zb && r.variant != Variant::TwoReferences) {
        const double floorDepth = froudeDepth(r, u, v);
        const double lift = floorDepth - (z - zb) - dz;
        if (lift > 0 && lift > Lifted.lift) Lifted = FloorLift{i, j, lift, floorDepth, std::sqrt(u * u + v * v)};
        dz = std::max(dz, floorDepth - (z - zb));
    }

    // Fast shallow flow moves the surface less. Without a positive depth the
    // ratio is unbounded: the smallest factor.
    if (r.damp) {
        const double depth = std::max(z - zb, r.minDepth);
        const double s = std::sqrt(u * u + v * v);
        dz *= depth > 0 ? std::max(1 - s / depth, 0.01) : 0.01;
    }

    if (r.maxSlope > 0) dz = slopeLimited(r, i, j, i0, i1, j0, j1, z, dz);

    zval[i][j][nk] = zval[i][j][nk + 1] = z + dz;
}

}  // namespace

FloorLift lastFloorLift() { return Lifted; }

void pressureRule() {
    Lifted = FloorLift{};
    if (!zval || !Xgrid || !Ygrid || !Cpres || !Cxvel || !Cyvel || !Ccellt || !Cbedcell || NoCells < 1) return;
    Rule r = setUp();

    if (r.variant == Variant::Averaged) {
        averageSampledPressures();
        if (isColumn(iPres, jPres)) GlobPresRef = f143level[iPres][jPres];
    }
    r.anchor = referenceAnchor(r, GlobPresRef, iPres, jPres);

    for (int b = 1; b <= lastBlockRecord(); ++b) {
        if (!isLevelBlock(b)) continue;
        const BlockRecord& br = BlockTable[b];
        // Grid points read the columns i + 1 and j + 1: stay inside the arrays.
        const int i0 = std::max(br.istart - 1, 0), i1 = std::min(br.iend, ni);
        const int j0 = std::max(br.jstart - 1, 0), j1 = std::min(br.jend, nj);
        if (r.variant == Variant::Unrelaxed) {
            // Downstream grid lines first.
            for (int i = i1; i >= i0; --i)
                for (int j = j0; j <= j1; ++j) correctGridPoint(r, i, j, i0, i1, j0, j1);
        } else {
            for (int i = i0; i <= i1; ++i)
                for (int j = j0; j <= j1; ++j) correctGridPoint(r, i, j, i0, i1, j0, j1);
        }
    }
}

namespace {

// Which of the rule's limits keeps grid point (i, j) from the level `asked`:
// the F 132 depth floor above it, or an F 148 band that is empty or leaves
// it out.
PressureRuleLimit limitHolding(const Rule& r, int i, int j, int i0, int i1, int j0, int j1, double asked) {
    const double z = zval[i][j][nk], zb = zval[i][j][1];
    if (r.froude > 0.5 && z > zb) {
        int cells[4];
        int n = 0;
        if (gridPointCells(i, j, cells, n)) {
            double u = 0, v = 0;
            for (int s = 0; s < 4; ++s)
                if (cells[s]) {
                    u += Cxvel[cells[s]];
                    v += Cyvel[cells[s]];
                }
            u /= n;
            v /= n;
            if (asked - zb < froudeDepth(r, u, v)) return PressureRuleLimit::Froude;
        }
    }
    if (r.maxSlope > 0) {
        double lo, hi;
        slopeBand(r, i, j, i0, i1, j0, j1, lo, hi);
        if (hi < lo || asked > hi || asked < lo) return PressureRuleLimit::Slope;
    }
    return PressureRuleLimit::None;
}

// The gap of pressureLevelGap against the reference column (iRef, jRef) held
// at level zRef, over the level blocks or, with gridBlocks, over every block
// of the grid as made.
PressureLevelGap levelGap(int iRef, int jRef, double zRef, bool gridBlocks) {
    PressureLevelGap g;
    if (!zval || !Xgrid || !Ygrid || !Cpres || !Ccellt || !Cbedcell || NoCells < 1 || zRef < -1e10) return g;
    // The plain forms against the reference column's top cell only.
    if (Fint(416, 1) > 0 || Fint(233) == 6 || Fint(233) == 7 || Fint(143) == 1 || Fint(143) == 2) return g;
    if (!isColumn(iRef, jRef)) return g;
    const int bottom = static_cast<int>(zval[iRef][jRef][0]);
    if (!isCell(bottom)) return g;
    Rule r = setUp();
    if (r.variant != Variant::Plain && r.variant != Variant::Unrelaxed) return g;
    const double pRef = Cpres[topOf(bottom)];
    r.anchor = referenceAnchor(r, pRef, iRef, jRef);
    int range[4] = {0, 0, 0, 0};  // the block's grid-point range of the largest distance
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        const BlockRecord& br = BlockTable[b];
        if (gridBlocks ? (b > MaxBlocks || br.derived != 0 || br.kind != 0 || checkBlockBounds(br) != 0)
                       : !isLevelBlock(b))
            continue;
        const int i0 = std::max(br.istart - 1, 0), i1 = std::min(br.iend, ni);
        const int j0 = std::max(br.jstart - 1, 0), j1 = std::min(br.jend, nj);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                int cells[4];
                int n = 0;
                double P = 0;
                if (!pointPressure(r, i, j, cells, n, P)) continue;
                const double asked = zRef + askedRise(r, P, pRef) - r.anchor;
                const double d = std::fabs(asked - zval[i][j][nk]);
                if (d > g.gap) {
                    g.gap = d;
                    g.i = i;
                    g.j = j;
                    g.asked = asked;
                    range[0] = i0, range[1] = i1, range[2] = j0, range[3] = j1;
                }
            }
    }
    if (g.gap >= 0) g.heldBy = limitHolding(r, g.i, g.j, range[0], range[1], range[2], range[3], g.asked);
    return g;
}

bool anyLevelBlock() {
    for (int b = 1; b <= lastBlockRecord(); ++b)
        if (isLevelBlock(b)) return true;
    return false;
}

// The grid column under the middle face of the first outflow group, (0, 0)
// without one.
void outflowColumn(int& i, int& j) {
    i = j = 0;
    if (!DischargeGroups || !Bkooi || !Bkooj) return;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int faces = std::clamp(d.surfno, 0, MaxGroupFaces);
        if (d.inflow != 0 || faces == 0) continue;
        const int c = lowestOf(faceCell(d.surflist[faces / 2]));
        const int b = isCell(c) ? Cbedcell[c] : 0;
        if (!isBedCell(b)) continue;
        i = Bkooi[b];
        j = Bkooj[b];
        return;
    }
}

}  // namespace

PressureLevelGap pressureLevelGap() { return levelGap(iPres, jPres, GlobZRef, false); }

PressureLevelGap startSurfaceGap() {
    int i = iPres, j = jPres;
    if (!isColumn(i, j) || !isCell(static_cast<int>(zval[i][j][0]))) outflowColumn(i, j);
    if (!isColumn(i, j)) return PressureLevelGap{};
    // Before any update the run holds the reference column where it stands:
    // the top of its cell, the mean of its four corner points.
    double z = GlobZRef;
    if (z < -1e10 || i != iPres || j != jPres)
        z = 0.25 * (zval[i - 1][j - 1][nk] + zval[i][j - 1][nk] + zval[i][j][nk] + zval[i - 1][j][nk]);
    PressureLevelGap g = levelGap(i, j, z, !anyLevelBlock());
    return g;
}
