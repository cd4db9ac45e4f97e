#include "core/flow/flow_correction.h"

#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <atomic>
#include <cmath>

namespace {

// Which interior faces get the flux correction (F 157, F 36 11).
enum class FaceSelect {
    None,           // F 157 10, 20, 30 ...: velocities only
    All,            // F 157 0, 3, 4, 5, 7, 8, 9, 11, 50, 51
    NotTopPair,     // F 36 11: not between two top cells
    NotShallowEdge, // F 157 1
    Supported,      // F 157 2
    DepthScaled,    // F 157 6
};

// The velocity correction of each F 157 selection, in the order they are chosen.
enum class CellVariant {
    None,
    Plain,           // F 157 0, third F 69 integer 0: factor F 388
    HalvedEdge,      // F 157 50
    Limited,         // F 157 51
    BedArea,         // third F 291 value >= 1
    Horizontal,      // F 157 0, third F 69 integer other than 0 and 2
    ShallowEdge,     // F 157 1
    Supported,       // F 157 2
    ShallowLimit,    // F 157 3
    LowFace,         // F 157 10
    LowFaceSubst,    // F 157 20
    CornerArea,      // F 157 4
    CornerLimit,     // F 157 5
    Depth,           // F 157 6
    ThinFace,        // F 157 7
    HalfOneSided,    // F 157 8
    WaterFraction,   // F 157 9
    VerticalOnly,    // F 157 11
    Above,           // F 157 30 with F 36 11
};

// Everything one call reads of the case parameters, read once.
struct CorrectionCall {
    int replace;            // F 258
    FaceSelect faces;
    bool skipBottomSides;   // third F 69 integer 1
    CellVariant cells;
    bool starW;             // W of the starred selections: third F 69 integer 0
    double factor388;       // F 388
    double cmax;            // F 157 51 limit of the factor (infinite when none)
    double shallow;         // F 86
    double thin;            // first F 94 value
    double bedAreaScale;    // 0.5 / third F 291 value
    bool waterFraction;     // Cwaterfrac exists
    bool substitutes;       // Ccelle2 ... exist
    bool level;             // F 271 1 or 2 with Csurfacework
    double levelFactor;     // fourth K 3 value
    bool pressure;          // F 171 <= 1
    double relax;           // PressureRelaxation
    bool corner;            // F 437 > 0
    bool slideLimit;        // F 372 2 while SlideMode is 1
    bool topCells;          // F 36 11
};

std::atomic<bool> LimitNoted{false};
std::atomic<bool> LevelNoted{false};
std::atomic<bool> FractionNoted{false};
std::atomic<bool> SubstituteNoted{false};
std::atomic<bool> BlockNoted{false};

void noteOnce(std::atomic<bool>& flag, const char* fmt, int value) {
    if (!flag.exchange(true)) logPrintf(fmt, value);
}

FaceSelect selectFaces() {
    const int v = Fint(157);
    switch (v) {
        case 0: case 4: case 5: case 7: case 8: case 9: case 11: case 50: case 51:
            return FaceSelect::All;
        default: break;
    }
    if (Fint(36) == 11) return FaceSelect::NotTopPair;
    switch (v) {
        case 1: return FaceSelect::NotShallowEdge;
        case 2: return FaceSelect::Supported;
        case 3: return FaceSelect::All;
        case 6: return FaceSelect::DepthScaled;
        default: return FaceSelect::None;
    }
}

CellVariant selectCells() {
    const int v = Fint(157), third = Fint(69, 3);
    if (third == 0 && v == 0) return CellVariant::Plain;
    if (v == 50 && Ctrekant) return CellVariant::HalvedEdge;
    if (v == 51) return CellVariant::Limited;
    if (Fint(291, 3) >= 1) return CellVariant::BedArea;
    if (v == 0 && third != 0 && third != 2) return CellVariant::Horizontal;
    switch (v) {
        case 1: return CellVariant::ShallowEdge;
        case 2: return CellVariant::Supported;
        case 3: return CellVariant::ShallowLimit;
        case 10: return CellVariant::LowFace;
        case 20: return CellVariant::LowFaceSubst;
        case 4: return CellVariant::CornerArea;
        case 5: return CellVariant::CornerLimit;
        case 6: return CellVariant::Depth;
        case 7: return CellVariant::ThinFace;
        case 8: return CellVariant::HalfOneSided;
        case 9: return CellVariant::WaterFraction;
        case 11: return CellVariant::VerticalOnly;
        case 30: return Fint(36) == 11 ? CellVariant::Above : CellVariant::None;
        default: return CellVariant::None;
    }
}

// The F 157 51 limit 3 / (dx dy F 94) of the first grid cell. With the default
// F 94 (negative) or a degenerate cell it would reverse or break the
// correction; then the factor stays 1 / Cvol.
double correctionLimit() {
    const double f94 = Freal(94, 1);
    double cmax = -1.0;
    if (Xgrid && Ygrid && ni >= 1 && nj >= 1)
        cmax = 3.0 / ((Xgrid[2][2] - Xgrid[1][2]) * (Ygrid[2][2] - Ygrid[2][1]) * f94);
    if (cmax > 0.0 && std::isfinite(cmax)) return cmax;
    if (!LimitNoted.exchange(true))
        logPrintf("Warning: F 157 51 gives no positive correction limit (F 94 = %g), "
                  "the velocities are corrected with 1/volume\n", f94);
    return HUGE_VAL;
}

CorrectionCall currentCall() {
    CorrectionCall k;
    k.replace = Fint(258);
    k.faces = selectFaces();
    k.skipBottomSides = Fint(69, 3) == 1;
    k.cells = selectCells();
    k.starW = Fint(69, 3) == 0;
    k.factor388 = Freal(388);
    k.cmax = Fint(157) == 51 ? correctionLimit() : HUGE_VAL;
    k.shallow = Freal(86);
    k.thin = Freal(94, 1);
    const int f291 = Fint(291, 3);
    k.bedAreaScale = f291 >= 1 ? 0.5 / f291 : 1.0;
    k.waterFraction = Cwaterfrac != nullptr;
    if (k.cells == CellVariant::WaterFraction && !k.waterFraction)
        noteOnce(FractionNoted, "Warning: F 157 %d without water fractions, the cells count as full\n",
                 Fint(157));
    k.substitutes = Ccelle2 && Ccellw2 && Ccelln2 && Ccells2;
    if (k.cells == CellVariant::LowFaceSubst && !k.substitutes)
        noteOnce(SubstituteNoted,
                 "Warning: F 157 %d without substitute neighbours (F 114 20), missing neighbours stay missing\n",
                 Fint(157));
    const int f271 = Fint(271);
    k.level = (f271 == 1 || f271 == 2) && Csurfacework && Bnocells && Cbedcell;
    if ((f271 == 1 || f271 == 2) && !k.level)
        noteOnce(LevelNoted, "Warning: F 271 %d without the level work array, no level correction\n", f271);
    k.levelFactor = Kreal(3, 4);
    k.pressure = Fint(171) <= 1;
    k.relax = PressureRelaxation;
    k.corner = Fint(437) > 0;
    k.slideLimit = Fint(372) == 2 && SlideMode == 1;
    k.topCells = Fint(36) == 11;
    return k;
}

IndexRange clampRange(int first, int last, int count) {
    if (first < 1) first = 1;
    if (last > count) last = count;
    return {first, last};
}

// Difference of p' per index step: central between both neighbours,
// one-sided with one, 0 without.
inline double centred(const double* p, int c, int fwd, int bwd) {
    if (fwd) return bwd ? 0.5 * (p[fwd] - p[bwd]) : p[fwd] - p[c];
    return bwd ? p[c] - p[bwd] : 0.0;
}

// One-sided towards the existing neighbour also where the face on the other
// side is low (F 157 10, 20).
inline double lowFaceDiff(const double* p, int c, int fwd, int bwd, bool fwdLow, bool bwdLow) {
    if (fwd && (!bwd || bwdLow)) return p[fwd] - p[c];
    if (bwd && (!fwd || fwdLow)) return p[c] - p[bwd];
    return centred(p, c, fwd, bwd);
}

// A one-sided difference is halved when the face on the missing side has
// (almost) no area (F 157 8, 9).
inline double halvedDiff(const double* p, int c, int fwd, int bwd, int fwdFace, int bwdFace) {
    if (fwd && bwd) return 0.5 * (p[fwd] - p[bwd]);
    if (fwd) {
        const double d = p[fwd] - p[c];
        return Fareas[bwdFace] < 1e-10 ? 0.5 * d : d;
    }
    if (bwd) {
        const double d = p[c] - p[bwd];
        return Fareas[fwdFace] < 1e-10 ? 0.5 * d : d;
    }
    return 0.0;
}

inline int lowestCell(int c) {
    while (Ccellb[c]) c = Ccellb[c];
    return c;
}
// Sum of Ckdist over the whole column of c (half its depth), bed upward.
inline double columnHalfDepth(int c) {
    double sum = 0.0;
    for (int x = lowestCell(c); x; x = Ccellt[x]) sum += Ckdist[x];
    return sum;
}
inline int lateralCount(int c) { return (Ccelle[c] != 0) + (Ccellw[c] != 0) + (Ccelln[c] != 0) + (Ccells[c] != 0); }
inline bool singleCell(int c) { return Ccellt[c] == 0 && Ccellb[c] == 0; }
inline bool openSide(int c) { return !Ccelle[c] || !Ccellw[c] || !Ccelln[c] || !Ccells[c]; }

// The column of the cells of a cell loop. Cells of a column are visited bed
// upward, so the walk is made once per column; the sum runs bed upward
// wherever a chunk starts, so every chunking gives the same bits.
struct ColumnMemo {
    int last = 0;  // the cell seen last
    int bottom = 0;
    double halfDepth = 0.0;
    void at(int c) {
        if (last != 0 && Ccellb[c] == last) {
            last = c;
            return;
        }
        bottom = lowestCell(c);
        halfDepth = 0.0;
        for (int x = bottom; x; x = Ccellt[x]) halfDepth += Ckdist[x];
        last = c;
    }
};

// Face fluxes by the F 157 selection: Fflux += a_f (p'(c1) - p'(c2)).
template <FaceSelect S, bool SkipBottom>
void fluxLoop(const CorrectionCall& k, int first, int last) {
    const int *cell1 = Fcell1, *cell2 = Fcell2;
    const double *dist1 = Fdist1, *dist2 = Fdist2, *area = Fareas, *inv = CinvAp, *p = Cf;
    double* flux = Fflux;
    const double half = 0.5 * k.shallow;
    for (int f = first; f <= last; ++f) {
        const int c1 = cell1[f], c2 = cell2[f];
        if (c1 == 0 || c2 == 0) continue;
        if constexpr (SkipBottom) {
            if (Ftype1[f] == 5 || Ftype2[f] == 5) continue;
        }
        if constexpr (S == FaceSelect::NotTopPair) {
            if (Ccellt[c1] == 0 && Ccellt[c2] == 0) continue;
        }
        if constexpr (S == FaceSelect::NotShallowEdge) {
            auto edge = [half](int c) { return Ckdist[c] < half && singleCell(c) && openSide(c); };
            if (edge(c1) || edge(c2)) continue;
        }
        if constexpr (S == FaceSelect::Supported) {
            auto passes = [half](int c) {
                if (lateralCount(lowestCell(c)) < 2) return false;
                return !(Ckdist[c] < half && singleCell(c)) || !openSide(c);
            };
            if (!passes(c1) || !passes(c2)) continue;
        }
        // The distance from the face to the other cell's centre weighs a cell.
        const double d1 = dist1[f], d2 = dist2[f], sum = d1 + d2;
        const double w1 = sum > 0.0 ? d2 / sum : 0.5;
        const double w2 = 1.0 - w1;
        double a = 1000.0 * area[f] * area[f] * (w1 * inv[c1] + w2 * inv[c2]);
        if constexpr (S == FaceSelect::DepthScaled) {
            const double depth = columnHalfDepth(c1) + columnHalfDepth(c2);
            const double r = k.shallow > 0.0 ? std::fmin(1.0, depth / k.shallow) : 1.0;
            a *= r * r;
        }
        flux[f] += a * (p[c1] - p[c2]);
    }
}

using RangeLoop = void (*)(const CorrectionCall&, int, int);

void noFaces(const CorrectionCall&, int, int) {}

template <FaceSelect S>
RangeLoop fluxLoopOf(bool skip) {
    return skip ? fluxLoop<S, true> : fluxLoop<S, false>;
}

RangeLoop fluxLoopFor(const CorrectionCall& k) {
    switch (k.faces) {
        case FaceSelect::All: return fluxLoopOf<FaceSelect::All>(k.skipBottomSides);
        case FaceSelect::NotTopPair: return fluxLoopOf<FaceSelect::NotTopPair>(k.skipBottomSides);
        case FaceSelect::NotShallowEdge: return fluxLoopOf<FaceSelect::NotShallowEdge>(k.skipBottomSides);
        case FaceSelect::Supported: return fluxLoopOf<FaceSelect::Supported>(k.skipBottomSides);
        case FaceSelect::DepthScaled: return fluxLoopOf<FaceSelect::DepthScaled>(k.skipBottomSides);
        case FaceSelect::None: break;
    }
    return noFaces;
}

// Cell velocities by the F 157 selection. W says whether the vertical
// component is corrected where the variant itself does not decide.
template <CellVariant V, bool W>
void velocityLoop(const CorrectionCall& k, int first, int last) {
    const double* p = Cf;
    const double half = 0.5 * k.shallow;
    ColumnMemo column;
    int limitBottom = -1;  // F 157 3: the column whose limit is known
    bool shallowColumn = false;
    double ul = 0.0;

    for (int c = first; c <= last; ++c) {
        int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c];
        const int t = Ccellt[c], b = Ccellb[c];
        const double inv = CinvAp[c];
        double F = 1.0 / Cvol[c];
        double sx = inv * Careax[c] * Careax[c];
        double sy = inv * Careay[c] * Careay[c];
        const double sz = inv * Careaz[c] * Careaz[c];
        bool withW = W;
        bool clipU = false;      // F 157 5 corner
        bool limitUV = false;    // F 157 3 shallow column
        bool verticalOnly = false;
        double di, dj;

        if constexpr (V == CellVariant::LowFaceSubst) {
            if (k.substitutes) {
                if (!e) e = Ccelle2[c];
                if (!w) w = Ccellw2[c];
                if (!n) n = Ccelln2[c];
                if (!s) s = Ccells2[c];
            }
        }
        const bool single = t == 0 && b == 0;
        const bool open = !e || !w || !n || !s;
        const bool corner = (!e && !n) || (!e && !s) || (!w && !n) || (!w && !s);

        if constexpr (V == CellVariant::Plain) F = k.factor388 / Cvol[c];
        if constexpr (V == CellVariant::HalvedEdge) {
            if (single && open) F *= 0.5;
        }
        if constexpr (V == CellVariant::Limited) F = std::fmin(F, k.cmax);
        if constexpr (V == CellVariant::BedArea) {
            // Barea / Faz of the cell's lower face above 1.1: a steep bed.
            if (Barea[Cbedcell[c]] > 1.1 * Faz[Csurfb[c]]) F *= k.bedAreaScale;
        }
        if constexpr (V == CellVariant::ShallowEdge) {
            if (single && Ckdist[c] <= half && open) continue;
        }
        if constexpr (V == CellVariant::Supported) {
            column.at(c);
            if (lateralCount(column.bottom) < 2) continue;
            if (single && Ckdist[c] <= half && open) continue;
        }
        if constexpr (V == CellVariant::ShallowLimit) {
            column.at(c);
            if (column.bottom != limitBottom) {
                // Decided at the bed cell, for the whole column.
                limitBottom = column.bottom;
                const double h = 2.0 * column.halfDepth;
                shallowColumn = h / std::sqrt(Fareas[Csurfb[limitBottom]]) <= 0.1;
                ul = 4.54 * std::pow(h / (Croughness[limitBottom] + 1e-20), 0.166667) *
                     std::sqrt(std::fmax(Ckinen[limitBottom], 0.0));
            }
            limitUV = shallowColumn;
            withW = !shallowColumn;
        }
        if constexpr (V == CellVariant::CornerArea) {
            if (single && corner) {
                sx = sy = inv * Careax[c] * Careay[c];
                withW = false;
            }
        }
        if constexpr (V == CellVariant::CornerLimit) {
            if (single && corner) {
                sy = sx;
                withW = false;
                clipU = true;
            }
        }
        if constexpr (V == CellVariant::Depth) {
            column.at(c);
            const double depth = 2.0 * column.halfDepth;
            const double r = k.shallow > 0.0 ? std::fmin(1.0, depth / k.shallow) : 1.0;
            F *= r * r;
        }
        if constexpr (V == CellVariant::ThinFace) {
            if (single && Ckdist[c] <= 0.5 * k.thin &&
                (Fareas[Csurfe[c]] <= 1e-10 || Fareas[Csurfn[c]] <= 1e-10 || Fareas[Csurfs[c]] <= 1e-10 ||
                 Fareas[Csurfw[c]] <= 1e-10))
                continue;
        }
        if constexpr (V == CellVariant::WaterFraction) {
            if (k.waterFraction) {
                const double r = std::fmin(Cwaterfrac[c], 1.0);
                F *= r * r * r;
            }
        }
        if constexpr (V == CellVariant::VerticalOnly) verticalOnly = true;
        if constexpr (V == CellVariant::Above) {
            if (t == 0) continue;
        }

        // Differences per index step.
        if constexpr (V == CellVariant::LowFace || V == CellVariant::LowFaceSubst) {
            if (corner) {
                di = dj = 0.0;
            } else {
                const double ck = 0.2 * Ckdist[c], cs = 0.1 * k.shallow;
                auto low = [ck, cs](int face, double width) {
                    const double h = 0.5 * Fareas[face] / width;
                    return h < ck && h < cs;
                };
                const bool both = e && w, bothJ = n && s;
                di = lowFaceDiff(p, c, e, w, both && low(Csurfe[c], Cjdist[c]),
                                 both && low(Csurfw[c], Cjdist[c]));
                dj = lowFaceDiff(p, c, n, s, bothJ && low(Csurfn[c], Cidist[c]),
                                 bothJ && low(Csurfs[c], Cidist[c]));
            }
        } else if constexpr (V == CellVariant::HalfOneSided || V == CellVariant::WaterFraction) {
            di = halvedDiff(p, c, e, w, Csurfe[c], Csurfw[c]);
            dj = halvedDiff(p, c, n, s, Csurfn[c], Csurfs[c]);
        } else {
            di = centred(p, c, e, w);
            dj = centred(p, c, n, s);
        }
        const double dk = centred(p, c, t, b);

        double du = F * (Cdxdi[c] * sx * di + Cdxdj[c] * sy * dj);
        double dv = F * (Cdydi[c] * sx * di + Cdydj[c] * sy * dj);
        if (clipU) {
            const double lim = 0.2 * std::fabs(Cxvel[c]);
            if (du > lim) du = lim;
            if (du < -lim) du = -lim;
        }
        if (limitUV) {
            if (du > ul) du = ul;
            if (du < -ul) du = -ul;
            if (dv > ul) dv = ul;
            if (dv < -ul) dv = -ul;
        }
        Cxvel[c] -= du;
        Cyvel[c] -= dv;
        if (verticalOnly)
            Czvel[c] -= F * Cdzdk[c] * sz * dk;
        else if (withW)
            Czvel[c] -= F * (Cdzdi[c] * sx * di + Cdzdj[c] * sy * dj + Cdzdk[c] * sz * dk);
    }
}

void noCells(const CorrectionCall&, int, int) {}

template <CellVariant V>
RangeLoop velocityLoopOf(bool w) {
    return w ? velocityLoop<V, true> : velocityLoop<V, false>;
}

RangeLoop velocityLoopFor(const CorrectionCall& k) {
    switch (k.cells) {
        case CellVariant::None: return noCells;
        case CellVariant::Plain: return velocityLoopOf<CellVariant::Plain>(true);
        case CellVariant::HalvedEdge: return velocityLoopOf<CellVariant::HalvedEdge>(true);
        case CellVariant::Limited: return velocityLoopOf<CellVariant::Limited>(true);
        case CellVariant::BedArea: return velocityLoopOf<CellVariant::BedArea>(true);
        case CellVariant::Horizontal: return velocityLoopOf<CellVariant::Horizontal>(false);
        case CellVariant::ShallowEdge: return velocityLoopOf<CellVariant::ShallowEdge>(k.starW);
        case CellVariant::Supported: return velocityLoopOf<CellVariant::Supported>(k.starW);
        case CellVariant::ShallowLimit: return velocityLoopOf<CellVariant::ShallowLimit>(true);
        case CellVariant::LowFace: return velocityLoopOf<CellVariant::LowFace>(k.starW);
        case CellVariant::LowFaceSubst: return velocityLoopOf<CellVariant::LowFaceSubst>(k.starW);
        case CellVariant::CornerArea: return velocityLoopOf<CellVariant::CornerArea>(k.starW);
        case CellVariant::CornerLimit: return velocityLoopOf<CellVariant::CornerLimit>(k.starW);
        case CellVariant::Depth: return velocityLoopOf<CellVariant::Depth>(true);
        case CellVariant::ThinFace: return velocityLoopOf<CellVariant::ThinFace>(true);
        case CellVariant::HalfOneSided: return velocityLoopOf<CellVariant::HalfOneSided>(true);
        case CellVariant::WaterFraction: return velocityLoopOf<CellVariant::WaterFraction>(true);
        case CellVariant::VerticalOnly: return velocityLoopOf<CellVariant::VerticalOnly>(false);
        case CellVariant::Above: return velocityLoopOf<CellVariant::Above>(k.starW);
    }
    return noCells;
}

// F 258: the pressure taken from the continuity defect instead.
void replacePressure(int mode, int first, int last) {
    if (mode == 100)
        for (int c = first; c <= last; ++c) Cpres[c] = 0.2 * Csource[c];
    else if (mode == 101)
        for (int c = first; c <= last; ++c) Cpres[c] += 0.2 * Csource[c];
}

// Mean of v over the cell x and the cells above it, divided by the column's
// cell count (F 271) or by the cells summed (cornerPressure).
inline double sumUpward(const double* v, int x, int& count) {
    double sum = 0.0;
    count = 0;
    for (; x; x = Ccellt[x]) {
        sum += v[x];
        ++count;
    }
    return sum;
}
inline double levelMean(const double* p, int x) {
    int count;
    const double sum = sumUpward(p, x, count);
    const int cells = Bnocells[Cbedcell[x]];
    return sum / (cells > 0 ? cells : 1);
}

// F 271 1, 2: the level change of each bed cell from the difference of its
// column-mean correction to those of its lateral neighbours.
void levelCorrection(const CorrectionCall& k, int first, int last) {
    const double* p = Cf;
    for (int c = first; c <= last; ++c) {
        if (Ccellb[c]) continue;
        const double mc = levelMean(p, c);
        double d = 0.0;
        int count = 0;
        for (int x : {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c]}) {
            if (!x) continue;
            d += mc - levelMean(p, x);
            ++count;
        }
        double& work = Csurfacework[Cbedcell[c]];
        if (count == 0)
            work = 0.0;
        else
            work += (d * 0.0001019 / count) * k.levelFactor;
    }
}

void addPressure(double relax, int first, int last) {
    const double* p = Cf;
    double* pres = Cpres;
    for (int c = first; c <= last; ++c) pres[c] += relax * p[c];
}

// F 372 2 in a slide computation: no suction, and a top cell above others at
// most hydrostatic at its centre.
void slideLimit(int first, int last) {
    for (int c = first; c <= last; ++c) {
        double v = Cpres[c];
        if (v < 0.0) v = 0.0;
        if (Ccellt[c] == 0 && Ccellb[c] != 0) {
            const double hydrostatic = 9810.0 * Ckdist[c];
            if (v > hydrostatic) v = hydrostatic;
        }
        Cpres[c] = v;
    }
}

// F 36 11: the top cell's pressure linear from zero at the water surface to
// the pressure of the cell below.
void topCellPressure(int first, int last) {
    for (int c = first; c <= last; ++c) {
        const int b = Ccellb[c];
        if (Ccellt[c] != 0 || b == 0) continue;
        Cpres[c] = Cpres[b] * Ckdist[c] / (2.0 * Ckdist[c] + Ckdist[b]);
    }
}

// The core steps on one face range and one cell range.
void correctRanges(const CorrectionCall& k, RangeLoop faces, RangeLoop cells, IndexRange fr, IndexRange cr) {
    faces(k, fr.first, fr.last);
    cells(k, cr.first, cr.last);
    if (k.level) levelCorrection(k, cr.first, cr.last);
    if (k.pressure) addPressure(k.relax, cr.first, cr.last);
}

// Block 1's columns within the structured arrays, else a note and false.
bool block1Usable(int option) {
    if (NoBlocks >= 1 && zval && checkBlockBounds(BlockTable[1]) == 0) return true;
    noteOnce(BlockNoted, "Warning: block 1 does not fit the grid arrays, F %d skipped\n", option);
    return false;
}

// The lowest cell of column (i, j), 0 for a dry column or a number out of range.
inline int lowestCellAt(int i, int j) {
    const double v = zval[i][j][0];
    if (!(v >= 1.0 && v <= NoCells)) return 0;
    return static_cast<int>(v);
}

}  // namespace

void limitCorrection() {
    if (!Cf || !block1Usable(372)) return;
    double* p = Cf;
    const BlockRecord& r = BlockTable[1];
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j)
            for (int c = lowestCellAt(i, j); c; c = Ccellt[c]) {
                int count = 0;
                double lo = 1e20, hi = -1e20;
                for (int x : {Ccelln[c], Ccelle[c], Ccells[c], Ccellw[c]}) {
                    if (!x) continue;
                    ++count;
                    if (p[x] < lo) lo = p[x];
                    if (p[x] > hi) hi = p[x];
                }
                if (count < 1 || count > 3) continue;
                const double d = 981.0 * std::sqrt(Barea[Cbedcell[c]]);
                if (p[c] < lo - d)
                    p[c] = lo - d;
                else if (p[c] > hi + d)
                    p[c] = hi + d;
            }
}

void cornerPressure() {
    if (!block1Usable(437)) return;
    const BlockRecord& r = BlockTable[1];
    auto columnMean = [](int x) {
        int count;
        const double sum = sumUpward(Cpres, x, count);
        return sum / count;
    };
    for (int i = r.istart + 1; i <= r.iend - 1; ++i)
        for (int j = r.jstart + 1; j <= r.jend - 1; ++j) {
            const int c = lowestCellAt(i, j);
            if (!c) continue;
            const int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c];
            int x, y;
            if (!n && !w && e && s) {
                x = e;
                y = s;
            } else if (!s && !w && e && n) {
                x = e;
                y = n;
            } else if (!e && !n && s && w) {
                x = s;
                y = w;
            } else if (!e && !s && n && w) {
                x = n;
                y = w;
            } else {
                continue;
            }
            // Only the lowest cell takes the value; the cells above keep theirs.
            Cpres[c] = 0.5 * columnMean(x) + 0.5 * columnMean(y);
        }
}

void correctFlow(int faceFirst, int faceLast, int cellFirst, int cellLast) {
    if (!Cf) return;
    const CorrectionCall k = currentCall();
    const IndexRange fr = clampRange(faceFirst, faceLast, NoSurfaces);
    const IndexRange cr = clampRange(cellFirst, cellLast, NoCells);
    if (Fint(372) == 1) limitCorrection();
    if (k.replace > 0) {
        replacePressure(k.replace, cr.first, cr.last);
        return;
    }
    correctRanges(k, fluxLoopFor(k), velocityLoopFor(k), fr, cr);
    if (k.corner) cornerPressure();
    if (k.slideLimit) slideLimit(cr.first, cr.last);
    if (k.topCells) topCellPressure(cr.first, cr.last);
}

void correctFlowChunks(int faceFirst, int faceLast, int cellFirst, int cellLast) {
    correctFlowChunks(faceFirst, faceLast, cellFirst, cellLast, CorrectionChunkSteps{});
}

void correctFlowChunks(int faceFirst, int faceLast, int cellFirst, int cellLast, const CorrectionChunkSteps& steps) {
    if (!Cf) return;
    const CorrectionCall k = currentCall();
    const IndexRange fr = clampRange(faceFirst, faceLast, NoSurfaces);
    const IndexRange cr = clampRange(cellFirst, cellLast, NoCells);
    const int chunks = Fint(206) > 0 ? Fint(206) : 1;
    const RangeLoop faces = fluxLoopFor(k), cells = velocityLoopFor(k);
    if (Fint(372) == 1) limitCorrection();
    // A face reads p' and CinvAp of its two cells and writes only itself; a
    // cell reads neighbour values of p' and writes only itself (and its own
    // bed cell's level change): the chunks are independent.
#pragma omp parallel
    {
        const IndexRange myCells = myThreadRange(cr.first, cr.last, chunks);
        if (steps.before) {
            if (!myCells.empty()) steps.before(myCells.first, myCells.last, steps.data);
#pragma omp barrier
        }
        if (k.replace > 0) {
            replacePressure(k.replace, myCells.first, myCells.last);
        } else {
            const IndexRange myFaces = myThreadRange(fr.first, fr.last, chunks);
            correctRanges(k, faces, cells, myFaces, myCells);
        }
        if (steps.after && !myCells.empty()) steps.after(myCells.first, myCells.last, omp_get_thread_num(), steps.data);
    }
    if (k.replace > 0) return;
    if (k.corner) cornerPressure();
    if (k.slideLimit || k.topCells) {
        // The top-cell rule reads the limited pressure of the cell below,
        // which may belong to another chunk.
#pragma omp parallel
        {
            const IndexRange myCells = myThreadRange(cr.first, cr.last, chunks);
            if (k.slideLimit) slideLimit(myCells.first, myCells.last);
            if (k.slideLimit && k.topCells) {
#pragma omp barrier
            }
            if (k.topCells) topCellPressure(myCells.first, myCells.last);
        }
    }
}

void correctActiveFlow() {
    if (Fint(206) == 0 || g50Serial(5))
        correctFlow(FaceFirst, FaceLast, CellFirst, CellLast);
    else
        correctFlowChunks(FaceFirst, FaceLast, CellFirst, CellLast);
}

void resetFlowCorrectionNotes() {
    LimitNoted = false;
    LevelNoted = false;
    FractionNoted = false;
    SubstituteNoted = false;
    BlockNoted = false;
}
