// Boundary levels and level limiters of the top-cell surface algorithm (see
// boundary_levels.h). Faces and grid points are visited in group, face and
// line order: where two faces share a boundary point the later face's value
// stays, and the nine-line pulls run over lines earlier faces have changed.
#include "core/surface/boundary_levels.h"

#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_blocks.h"

namespace {

// Manning's 1/n of the limiters' friction terms (ks^(1/3) / 26 = n).
constexpr double StricklerOfKs = 26.0;

bool usableBlock(int block) {
    return block >= 1 && block <= lastBlockRecord() && checkBlockBounds(BlockTable[block]) == 0;
}
bool waterBlock(int block) { return usableBlock(block) && BlockTable[block].slide == 0; }

bool inBlockPoints(const BlockRecord& r, int i, int j) {
    return i >= r.istart - 1 && i <= r.iend && j >= r.jstart - 1 && j <= r.jend;
}

double& level(int i, int j) { return zval[i][j][nk]; }

double planDistance(int i1, int j1, int i2, int j2) {
    return std::hypot(Xgrid[i2][j2] - Xgrid[i1][j1], Ygrid[i2][j2] - Ygrid[i1][j1]);
}

int faceCount(const DischargeGroup& d) { return std::clamp(d.surfno, 0, MaxGroupFaces); }

// The first group, in group order, that lets water out through some face.
int firstOutflowGroup() {
    if (!DischargeGroups) return -1;
    for (int g = 0; g < NoDischargeGroups; ++g)
        if (DischargeGroups[g].inflow == 0 && faceCount(DischargeGroups[g]) > 0) return g;
    return -1;
}

bool isLowestCell(int c) { return Ccellb[c] == 0; }

// Column depth below top cell c: twice the half heights down the column.
double depthBelow(int c) {
    double half = 0;
    for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellb[c]) half += Ckdist[c];
    return 2.0 * half;
}

// Sets z at the boundary points (inside the block) of the faces of group g
// whose cell is the lowest of its column.
void setAtLowestFaces(const BlockRecord& r, int g, double z) {
    const DischargeGroup& d = DischargeGroups[g];
    const int n = faceCount(d);
    for (int k = 0; k < n; ++k) {
        FaceBoundary fb;
        if (!faceBoundaryPoints(d.surflist[k], fb) || !isLowestCell(fb.cell)) continue;
        for (int p = 0; p < 2; ++p)
            if (inBlockPoints(r, fb.i[p], fb.j[p])) level(fb.i[p], fb.j[p]) = z;
    }
}

// --- extrapolation ---

// The grid points of one boundary point's inward line: point n lies n steps
// in from the boundary point (n = 0).
struct InwardLine {
    const BlockRecord* r;
    int i0, j0, di, dj;
    bool has(int first, int last) const {
        return inBlockPoints(*r, i0 + first * di, j0 + first * dj) && inBlockPoints(*r, i0 + last * di, j0 + last * dj);
    }
    double& z(int n) const { return zval[i0 + n * di][j0 + n * dj][nk]; }
};

struct Extrapolation {
    double dz;       // level drop over one cell, negative for an inflow group
    bool inflow;
    double downstream, upstream;  // the series levels
    double a, b, c;  // three-point weights (outer, own, inner line)
    int lines;       // lines of the three-point smoothing
    bool capAtBoundary;
};

void copyInward(const InwardLine& l, const Extrapolation& e) {
    if (l.has(0, 1)) l.z(0) = l.z(1) - e.dz;
}

void fourPoint(const InwardLine& l, const Extrapolation& e) {
    if (!l.has(0, 4)) return;
    l.z(0) = 0.5 * (l.z(1) - e.dz) + 0.3 * (l.z(2) - 2 * e.dz) + 0.15 * (l.z(3) - 3 * e.dz) +
             0.05 * (l.z(4) - 4 * e.dz);
}

// Each of the nine lines pulled towards the line outside it (already pulled).
void pullFromOutside(const InwardLine& l, const Extrapolation& e) {
    if (!l.has(0, 9)) return;
    for (int n = 1; n <= 9; ++n) l.z(n) = (10 - n) / 10.0 * (l.z(n - 1) + e.dz) + n / 10.0 * l.z(n);
}

// Each of the nine lines pulled towards the line inside it (not yet pulled).
void pullFromInside(const InwardLine& l, const Extrapolation& e) {
    if (!l.has(1, 10)) return;
    for (int n = 1; n <= 9; ++n) l.z(n) = (10 - n) / 10.0 * (l.z(n + 1) - e.dz) + n / 10.0 * l.z(n);
}

void threePoint(const InwardLine& l, const Extrapolation& e) {
    if (!l.has(0, e.lines + 1)) return;
    for (int m = 1; m <= e.lines; ++m) {
        l.z(m) = e.a * l.z(m + 1) + e.b * l.z(m) + e.c * l.z(m - 1);
        if (e.capAtBoundary) l.z(m) = std::min(l.z(m), l.z(0));
    }
}

void smoothFirstLine(const InwardLine& l, const Extrapolation&) {
    if (l.has(0, 2)) l.z(1) = 0.5 * l.z(1) + 0.25 * (l.z(0) + l.z(2));
}

void outflowCopy(const InwardLine& l, const Extrapolation& e) {
    if (!e.inflow) copyInward(l, e);
}
void copyOrFourPoint(const InwardLine& l, const Extrapolation& e) {
    if (e.inflow) fourPoint(l, e);
    else copyInward(l, e);
}
void eastWithoutDownstreamLevel(const InwardLine& l, const Extrapolation& e) {
    if (e.downstream < 0) copyOrFourPoint(l, e);
}
void pullOrFourPoint(const InwardLine& l, const Extrapolation& e) {
    if (e.inflow) fourPoint(l, e);
    else pullFromOutside(l, e);
}
void outflowPull(const InwardLine& l, const Extrapolation& e) {
    if (!e.inflow) pullFromOutside(l, e);
}
void westFourPointSmoothed(const InwardLine& l, const Extrapolation& e) {
    if (!e.inflow) {
        copyInward(l, e);
        return;
    }
    fourPoint(l, e);
    smoothFirstLine(l, e);
}
void westPullThenCopy(const InwardLine& l, const Extrapolation& e) {
    pullFromInside(l, e);
    outflowCopy(l, e);
}
void westSmoothThenCopy(const InwardLine& l, const Extrapolation& e) {
    if (e.upstream < 0) copyInward(l, e);
    threePoint(l, e);
    outflowCopy(l, e);
}

using SideRule = void (*)(const InwardLine&, const Extrapolation&);
struct SideRules {
    SideRule side[5];  // by side code 1 south, 2 east, 3 north, 4 west
};

// Rows by F 353 (1..6).
const SideRules ExtrapolationRules[7] = {
    {},
    {{nullptr, copyOrFourPoint, eastWithoutDownstreamLevel, copyOrFourPoint, copyOrFourPoint}},
    {{nullptr, copyOrFourPoint, pullOrFourPoint, copyOrFourPoint, westFourPointSmoothed}},
    {{nullptr, copyOrFourPoint, pullOrFourPoint, copyOrFourPoint, westFourPointSmoothed}},
    {{nullptr, outflowCopy, outflowPull, outflowCopy, westPullThenCopy}},
    {{nullptr, outflowCopy, outflowPull, outflowCopy, westSmoothThenCopy}},
    {{nullptr, outflowCopy, outflowPull, outflowCopy, westSmoothThenCopy}},
};

// The inward step of each side: south +j, east -i, north -j, west +i.
constexpr int InwardI[5] = {0, 0, -1, 0, 1};
constexpr int InwardJ[5] = {0, 1, 0, -1, 0};

// --- limiters ---

bool wetInBlock(const BlockRecord& r, int i, int j) {
    return i >= r.istart && i <= r.iend && j >= r.jstart && j <= r.jend && columnBottom(i, j) != 0;
}
// Grid point (i, j) between wet columns along i, or along j.
bool betweenWetInI(const BlockRecord& r, int i, int j) {
    return (wetInBlock(r, i, j) && wetInBlock(r, i + 1, j)) || (wetInBlock(r, i, j + 1) && wetInBlock(r, i + 1, j + 1));
}
bool betweenWetInJ(const BlockRecord& r, int i, int j) {
    return (wetInBlock(r, i, j) && wetInBlock(r, i, j + 1)) || (wetInBlock(r, i + 1, j) && wetInBlock(r, i + 1, j + 1));
}

double roughnessOf(int c) { return Croughness ? Croughness[c] : 0.0; }

// Energy level of a wet column: the surface of its top cell plus the
// friction loss over the top cell's diagonal.
double energyLevel(int lowest) {
    const int t = topOf(lowest);
    const double u = Cxvel[t], v = Cyvel[t];
    const double h = depthBelow(t);
    return Czcenter[t] + Ckdist[t] +
           (u * u + v * v) * std::pow(roughnessOf(lowest), 0.333333) /
               (StricklerOfKs * StricklerOfKs * std::pow(h, 1.333333)) *
               std::sqrt(Cidist[t] * Cidist[t] + Cjdist[t] * Cjdist[t]);
}

double froudeOf(int lowest) {
    if (!Bfroude || !Cbedcell) return 0.0;
    const int b = Cbedcell[lowest];
    return b >= 1 && b <= NoBedCells ? Bfroude[b] : 0.0;
}

// F 178 1: no point rises above the energy level of its subcritical columns
// by more than it stood above it before the call (the copy level); a point
// with a supercritical column keeps its level.
void energyLine(const BlockRecord& r) {
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            const int ci[4] = {i, i, i + 1, i + 1}, cj[4] = {j, j + 1, j, j + 1};
            bool anyWet = false, anySupercritical = false;
            double d = 0;
            for (int k = 0; k < 4; ++k) {
                if (!wetInBlock(r, ci[k], cj[k])) continue;
                const int c0 = columnBottom(ci[k], cj[k]);
                if (froudeOf(c0) >= 1.0) {
                    anySupercritical = true;
                    continue;
                }
                const double e = energyLevel(c0);
                d = anyWet ? std::max(d, e) : e;
                anyWet = true;
            }
            if (!anyWet || anySupercritical) continue;
            double& z = level(i, j);
            z = std::min(z, d + z - zval[i][j][nk + 1]);
        }
}

struct Streamwise {
    double velocity = 0, halfDepth = 0, roughness = 0;
};

Streamwise streamwise(int lowest, double nx, double ny) {
    Streamwise s;
    double weighted = 0;
    for (int c = lowest, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
        weighted += (Cxvel[c] * ny + Cyvel[c] * nx) * Ckdist[c];
        s.halfDepth += Ckdist[c];
    }
    s.velocity = weighted / s.halfDepth;
    s.roughness = roughnessOf(lowest);
    return s;
}

// F 178 2: the level upstream of a segment sinks to the level downstream plus
// the friction drop along it, where both ends are subcritical.
void frictionDrop(const BlockRecord& r) {
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            const bool wetA = wetInBlock(r, i, j), wetB = wetInBlock(r, i, j + 1);
            if (!wetA && !wetB) continue;
            const int a0 = wetA ? columnBottom(i, j) : 0, b0 = wetB ? columnBottom(i, j + 1) : 0;
            const int nface = wetA ? Csurfn[a0] : Csurfs[b0];
            const double nx = isFace(nface) ? Fvecx[nface] : 0.0, ny = isFace(nface) ? Fvecy[nface] : 0.0;
            Streamwise s;
            if (wetA && wetB) {
                const Streamwise sa = streamwise(a0, nx, ny), sb = streamwise(b0, nx, ny);
                s.velocity = 0.5 * (sa.velocity + sb.velocity);
                s.halfDepth = 0.5 * (sa.halfDepth + sb.halfDepth);
                s.roughness = 0.5 * (sa.roughness + sb.roughness);
            } else {
                s = streamwise(wetA ? a0 : b0, nx, ny);
            }
            const double q = 2.0 * s.velocity * s.halfDepth;
            double& zU = level(i - 1, j);
            const double zD = level(i, j);
            const double hU = zU - zval[i - 1][j][1] + 1e-20, hD = zD - zval[i][j][1] + 1e-20;
            const double frU = std::sqrt(std::pow(q / hU, 3) / (9.81 * q + 1e-20));
            const double frD = std::sqrt(std::pow(q / hD, 3) / (9.81 * q + 1e-20));
            const double f = std::fabs(s.velocity) * s.velocity * std::pow(s.roughness, 0.333333) /
                             (StricklerOfKs * StricklerOfKs * std::pow(2.0 * s.halfDepth, 1.333333)) *
                             planDistance(i - 1, j, i, j);
            const double fall = zU - zD;
            if (fall > 0 && fall > f && frU < 1 && frD < 1) zU -= fall - f;
        }
}

// z limited against its two neighbours a and b along a line, p = share x their distance.
struct Neighbours {
    int ia, ja, ib, jb;
};
Neighbours alongI(int i, int j) { return {i - 1, j, i + 1, j}; }
Neighbours alongJ(int i, int j) { return {i, j - 1, i, j + 1}; }

void belowMeanPlus(int i, int j, const Neighbours& n, double share) {
    double& z = level(i, j);
    z = std::min(z, 0.5 * (level(n.ia, n.ja) + level(n.ib, n.jb)) + share * planDistance(n.ia, n.ja, n.ib, n.jb));
}

void withinBand(int i, int j, const Neighbours& n, double share, double below) {
    const double za = level(n.ia, n.ja), zb = level(n.ib, n.jb);
    const double p = share * planDistance(n.ia, n.ja, n.ib, n.jb);
    double& z = level(i, j);
    z = std::min(std::max(z, std::min(za, zb) - below * p), std::max(za, zb) + p);
}

// F 178 3: no point above the mean of its neighbours plus a tenth of their distance.
void meanLimit(const BlockRecord& r) {
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j)
            if (betweenWetInI(r, i, j)) belowMeanPlus(i, j, alongI(i, j), 0.1);
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j)
            if (betweenWetInJ(r, i, j)) belowMeanPlus(i, j, alongJ(i, j), 0.1);
}

// F 178 4 and 5: a narrow band around the neighbours, in j only on the first
// two grid lines of the block.
void narrowBand(const BlockRecord& r) {
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j)
            if (betweenWetInI(r, i, j)) withinBand(i, j, alongI(i, j), 0.01, 3.0);
    for (int i = r.istart - 1; i <= r.istart; ++i)
        for (int j = r.jstart; j <= r.jend; ++j)
            if (betweenWetInJ(r, i, j)) withinBand(i, j, alongJ(i, j), 0.01, 3.0);
}

// F 178 6 and 7: a band around the neighbours along i, every other line first.
void alternateBand(const BlockRecord& r, double share) {
    for (int start = r.istart; start <= r.istart + 1; ++start)
        for (int i = start; i < r.iend; i += 2)
            for (int j = r.jstart - 1; j <= r.jend; ++j)
                if (betweenWetInI(r, i, j)) withinBand(i, j, alongI(i, j), share, 1.0);
}

// F 361 1: no point more than F 361 (2nd) x the distance above the point upstream.
void slopeLimit(const BlockRecord& r, double slope) {
    for (int i = r.istart; i <= r.iend - 1; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            if (!betweenWetInI(r, i, j)) continue;
            double& z = level(i, j);
            z = std::min(z, level(i - 1, j) + slope * planDistance(i - 1, j, i + 1, j));
        }
}

double columnDischarge(int i, int j) {
    double q = 0;
    for (int c = columnBottom(i, j), steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps)
        if (isFace(Csurfw[c])) q += Cxvel[c] * Fax[Csurfw[c]];
    return q;
}

// F 1 J: the discharge at two cross-sections of a one-column-wide block 1.
void crossSectionLog() {
    if (Fletter(1) != 'J' || !usableBlock(1)) return;
    if (!(std::fabs(std::fmod(static_cast<double>(Iter.load()), 100.0)) < 0.001)) return;
    const BlockRecord& r = BlockTable[1];
    if (r.jstart != r.jend) return;
    const int i1 = Fint(452, 3) > 0 ? Fint(452, 3) + 1 : r.iend / 4;
    const int i2 = r.iend / 2;
    if (i1 < r.istart || i1 > r.iend || i2 < r.istart || i2 > r.iend) return;
    LogScope log;
    log.printf("Cross-continuity = %lf ", columnDischarge(i1, r.jstart));
    log.printf("%lf m3/s\n", columnDischarge(i2, r.jstart));
}

}  // namespace

bool faceBoundaryPoints(int f, FaceBoundary& out) {
    if (!isFace(f) || !Cbedcell || !Bkooi || !Bkooj) return false;
    const bool first = Fcell1[f] != 0;
    out.cell = first ? Fcell1[f] : Fcell2[f];
    out.side = first ? Ftype1[f] : Ftype2[f];
    if (!isCell(out.cell)) return false;
    const int b = Cbedcell[out.cell];
    if (b < 1 || b > NoBedCells) return false;
    const int i = Bkooi[b], j = Bkooj[b];
    switch (out.side) {
    case 1: out.i[0] = i - 1, out.j[0] = j - 1, out.i[1] = i, out.j[1] = j - 1; break;
    case 2: out.i[0] = i, out.j[0] = j - 1, out.i[1] = i, out.j[1] = j; break;
    case 3: out.i[0] = i - 1, out.j[0] = j, out.i[1] = i, out.j[1] = j; break;
    case 4: out.i[0] = i - 1, out.j[0] = j - 1, out.i[1] = i - 1, out.j[1] = j; break;
    default: return false;
    }
    return inPlan(out.i[0], out.j[0]) && inPlan(out.i[1], out.j[1]);
}

SeriesLevels applySeriesLevels(int block) {
    SeriesLevels s;
    if (!waterBlock(block) || NoTimeiSteps < 1 || !TimeiTime || !TimeiLevel || !TimeiValue) return s;
    const TimeiPosition p = timeiPosition(stimet);
    const double md = MeanBedChangeDownstream, mu = MeanBedChangeUpstream;
    const double tl0 = TimeiLevel[0], tv0 = TimeiValue[0];
    const double tl = p.w * TimeiLevel[p.before] + (1 - p.w) * TimeiLevel[p.after];
    const double tv = p.w * TimeiValue[p.before] + (1 - p.w) * TimeiValue[p.after];
    switch (Fint(439)) {
    case 2: s.downstream = tl0 + md, s.upstream = tv0 + mu; break;
    case 3: s.downstream = tl0 + 0.5 * (mu + md), s.upstream = tv0 + 0.5 * (md + mu); break;
    case 4: s.downstream = tl0 + mu + md, s.upstream = tv0 + md + mu; break;
    default:
        s.downstream = Fint(439) > 0 ? tl0 + md : tl;
        s.upstream = tv;
        break;
    }
    const BlockRecord& r = BlockTable[block];
    if (s.downstream > 0 && DischargeGroups) {
        const int g = firstOutflowGroup();
        if (g >= 0) setAtLowestFaces(r, g, s.downstream);
    }
    if (Fint(521) == 1) logPrintf("In surface_tfs-2\n");
    if (s.upstream > 0 && DischargeGroups)
        for (int g = 0; g < NoDischargeGroups; ++g)
            if (DischargeGroups[g].inflow == 1 && faceCount(DischargeGroups[g]) > 0) setAtLowestFaces(r, g, s.upstream);
    return s;
}

void extrapolateBoundaryLevels(int block, const SeriesLevels& series) {
    const int option = Fint(353);
    if (!waterBlock(block) || option < 1 || option > 6 || !DischargeGroups) return;
    const SideRules& rules = ExtrapolationRules[option];
    const BlockRecord& r = BlockTable[block];
    const double m = Wreal(1, 1);
    const double guard = option >= 2 ? 1e-20 : 0.0;
    Extrapolation e{};
    e.downstream = series.downstream;
    e.upstream = series.upstream;
    e.b = Freal(452, 2);
    e.a = Freal(452, 1) * (1 - e.b);
    e.c = (1 - Freal(452, 1)) * (1 - e.b);
    e.lines = Fint(452, 3);
    e.capAtBoundary = option == 6;
    for (int g = 0; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int n = faceCount(d);
        e.inflow = d.inflow == 1;
        for (int k = 0; k < n; ++k) {
            FaceBoundary fb;
            if (!faceBoundaryPoints(d.surflist[k], fb) || Ccellt[fb.cell] != 0) continue;
            const int c = fb.cell;
            const double speed2 = Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c];
            double slope = speed2 / (m * m * std::pow(depthBelow(c), 1.333) + guard);
            if (e.inflow) slope = -slope;
            const bool alongJ = fb.side == 1 || fb.side == 3;
            e.dz = 2.0 * (alongJ ? Cjdist[c] : Cidist[c]) * slope;
            for (int p = 0; p < 2; ++p) {
                const InwardLine line{&r, fb.i[p], fb.j[p], InwardI[fb.side], InwardJ[fb.side]};
                rules.side[fb.side](line, e);
            }
        }
    }
}

void energyLevels(int block) {
    if (!usableBlock(block)) return;
    if (Bfroude) Bfroude[0] = 0;
    const BlockRecord& r = BlockTable[block];
    switch (Fint(178)) {
    case 1: energyLine(r); break;
    case 2: frictionDrop(r); break;
    case 3: meanLimit(r); break;
    case 4: case 5: narrowBand(r); break;
    case 6: alternateBand(r, 0.1); break;
    case 7: alternateBand(r, 0.2); break;
    default: break;
    }
    if (Fint(361, 1) == 1) slopeLimit(r, Freal(361, 2));
}

void limitLevels(int block) {
    if (Fint(521) == 1) logPrintf("In surface_tfs-3\n");
    crossSectionLog();
    if (Fint(178) > 0 || Fint(361, 1) > 0) energyLevels(block);
}

void keepOutflowDepth(int block) {
    if (!waterBlock(block) || !DischargeGroups) return;
    const int g = firstOutflowGroup();
    if (g < 0) return;
    const BlockRecord& r = BlockTable[block];
    const double least = Freal(403, 2);
    const DischargeGroup& d = DischargeGroups[g];
    const int n = faceCount(d);
    for (int k = 0; k < n; ++k) {
        FaceBoundary fb;
        if (!faceBoundaryPoints(d.surflist[k], fb) || !isLowestCell(fb.cell)) continue;
        for (int p = 0; p < 2; ++p)
            if (inBlockPoints(r, fb.i[p], fb.j[p]))
                level(fb.i[p], fb.j[p]) = std::max(level(fb.i[p], fb.j[p]), zval[fb.i[p]][fb.j[p]][1] + least);
    }
}
