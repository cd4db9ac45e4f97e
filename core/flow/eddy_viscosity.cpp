/*
 * Fills the viscosity arrays Cgamma and Cgammaz for a range of cells of the equation being
 * assembled. eddyViscosity runs the chunk step, then the soil-body step if the range ends at the
 * last cell, then the roughness zone. The chunk step sets a base value in Cgamma by F 24, corrects
 * it for stratification and slide blocks, derives Cgammaz by copy or damping, and then applies
 * factors and additions to one or both arrays. The order matters, since each step works on what
 * the steps before left in the arrays. Column walks follow Ccellb and Ccellt, where 0 ends the
 * column.
 */
#include "core/flow/eddy_viscosity.h"

#include "core/flow/stratification.h"
#include "core/flow/velocity_gradients.h"
#include "core/flow/wind.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// The default k-epsilon value of one cell: C_mu 0.09 (90 = 1000 C_mu).
inline double kEpsilonValue(int c, double cmu1000, double limit, double f72, double f34) {
    const double k = Ckinen[c];
    // The limit caps the whole sum, F 72 and F 34 included. With k 0.01 and epsilon 0.001 the
    // first term is 90 * 0.0001 / 0.001 = 9. The 1e-20 keeps the quotient finite where epsilon is
    // 0.
    return std::min(limit, cmu1000 * k * k / (Cepsilon[c] + 1e-20) + f72 + f34);
}

// Bed cells are numbered from 1, so 0 and numbers past NoBedCells must not reach the bed arrays.
inline bool validBedCell(int b) { return b > 0 && b <= NoBedCells; }

// Walks are bounded by the cell count, so that a broken column cannot loop.
inline int bedCellOf(int c) {
    for (int n = 0; n < NoCells && Ccellb[c] > 0; ++n) c = Ccellb[c];
    return c;
}

inline int topCellOf(int c) {
    for (int n = 0; n < NoCells && Ccellt[c] > 0; ++n) c = Ccellt[c];
    return c;
}

// Terms of the column standing on bed cell cb.
struct ColumnTerms {
    int n = 0;
    double hh = 0.0;  // half depth: sum of Ckdist
    double um = 0.0;  // mean horizontal speed
    double uk = 0.0;  // friction velocity from k of the bed cell
    double re = 0.0;  // depth Reynolds number
};

// Walks up from cb, which must be the bed cell because k is read there. The mean speed weights
// every cell alike, whatever its height. Three cells of Ckdist 0.05 give hh 0.15, a depth of 0.3;
// with um 0.01 the Reynolds number is 2 * 0.15 * 1e6 * 0.01 = 3000.
ColumnTerms columnTerms(int cb) {
    ColumnTerms t;
    double speed = 0.0;
    int c = cb;
    for (int guard = 0; c > 0 && guard < NoCells; ++guard, c = Ccellt[c]) {
        ++t.n;
        t.hh += Ckdist[c];
        speed += std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
    }
    t.um = t.n > 0 ? speed / t.n : 0.0;
    t.uk = std::sqrt(0.3 * Ckinen[cb]);
    t.re = 2.0 * t.hh * 1e6 * t.um;
    return t;
}

// Twice the heights of the cells of c's column below c: the wall distance of
// c's centre less its own Ckdist.
double heightBelow(int c) {
    double below = 0.0;
    for (int n = 0, b = Ccellb[c]; b > 0 && n < NoCells; ++n, b = Ccellb[b]) below += 2.0 * Ckdist[b];
    return below;
}

// Applies fn(m) to every cell m of the column standing on cb.
template <class Fn>
inline void forColumn(int cb, Fn fn) {
    for (int guard = 0, m = cb; m > 0 && guard < NoCells; ++guard, m = Ccellt[m]) fn(m);
}

// Options read once per call.
struct Options {
    int model, equation;
    double f72, f34, limit;
};

// ---------------------------------------------------------------- stage 1

void constantValue(int first, int last, double v) {
    for (int c = first; c <= last; ++c) Cgamma[c] = v;
}

void kEpsilon(int first, int last, double cmu1000, const Options& o) {
    for (int c = first; c <= last; ++c) Cgamma[c] = kEpsilonValue(c, cmu1000, o.limit, o.f72, o.f34);
}

// The first top cell of the active range; of the whole grid when the active
// range holds none (0 when the grid has none either, giving no wind mixing).
int firstTopCell() {
    // Searches the active range and not the caller's chunk, so that every chunk finds the same
    // cell and model 5 gives one value however the range is split.
    const int lo = std::max(CellFirst, 1), hi = std::min(CellLast, NoCells);
    for (int c = lo; c <= hi; ++c)
        if (Ccellt[c] == 0) return c;
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellt[c] == 0) return c;
    return 0;
}

void windViscosity(int first, int last, const Options& o) {
    const double w = windValues(stimet).speed;
    const double uw = std::sqrt(0.0012 * windDrag(w) * 0.001);
    if (o.model == 5) {
        const int t = firstTopCell();
        const double v = 400.0 * 0.5477 * Ckdist[t] * uw + o.f34 + o.f72;
        constantValue(first, last, v);
        return;
    }
    // F 24 7: the depth of each column from its top cell down.
    for (int t = first; t <= last; ++t) {
        // A column is written by the range that holds its top cell, down to the bed even where
        // that lies before first. Ranges therefore have to end between columns.
        if (Ccellt[t] != 0) continue;
        double hh = 0.0;
        for (int n = 0, c = t; c > 0 && n < NoCells; ++n, c = Ccellb[c]) hh += Ckdist[c];
        const double v = 0.11 * 2.0 * hh * 1000.0 * uw + o.f34 + o.f72;
        for (int n = 0, c = t; c > 0 && n < NoCells; ++n, c = Ccellb[c]) Cgamma[c] = v;
    }
}

void modelValue(int first, int last, const Options& o) {
    // The order of the tests decides. Models 5 and 7 use the wind only when the first F 52 value
    // is above 1e-10. F 235 24 is tested before model 17 and before the constant fallback of 5 and
    // 7, so it takes their place; models 1, 4, 6, 15 and 16 are matched earlier and are not
    // blended.
    const int m = o.model;
    if (m == 4 || m == 6) {
        constantValue(first, last, o.f72 + o.f34);
    } else if ((m == 5 || m == 7) && Freal(52, 1) > 1e-10) {
        windViscosity(first, last, o);
    } else if (m == 15 || m == 16) {
        for (int c = first; c <= last; ++c) Cgamma[c] = 1000.0 * Ckinen[c] / (Cepsilon[c] + 1e-20);
    } else if (m == 1) {
        kEpsilon(first, last, 84.5, o);
    } else if (Fint(235) == 24) {
        // Cgamma is read before it is written, so what it holds on entry counts for half: a new
        // value of 9 and an old one of 5 give 7. Clearing the array beforehand would halve the
        // result.
        for (int c = first; c <= last; ++c)
            Cgamma[c] = 0.5 * kEpsilonValue(c, 90.0, o.limit, o.f72, o.f34) + 0.5 * Cgamma[c];
    } else if (m == 17) {
        realizableCmu(first, last);
    } else if (m >= 4 && m <= 7) {
        constantValue(first, last, o.f72 + o.f34);
    } else {
        kEpsilon(first, last, 90.0, o);
    }
}

// ---------------------------------------------------------------- stage 2

void stratification(int first, int last, const Options& o) {
    const int f71 = Fint(71);
    if (f71 == 2) {
        const double floor = o.f72 + o.f34;
        for (int c = first; c <= last; ++c) {
            // At the bed or the surface the cell itself stands in for the missing neighbour. A
            // column of one cell has t equal to b and is not damped, but still gets the floor.
            const int t = Ccellt[c] ? Ccellt[c] : c;
            const int b = Ccellb[c] ? Ccellb[c] : c;
            if (t != b) Cgamma[c] *= stratificationDamping(b, t);
            Cgamma[c] = std::max(Cgamma[c], floor);
        }
    } else if (f71 == 5 && Cstratfactor) {
        // This option applies no floor, unlike option 2, and does nothing when the factor array is
        // absent.
        for (int c = first; c <= last; ++c) Cgamma[c] *= Cstratfactor[c];
    }
}

// The fixed value of the slide block (or of block 1 with F 236 1) for its
// cells within lo..hi.
void slideBlockValue(int lo, int hi) {
    int block = 0;
    if (SlideMode == 1 && NoBlocks >= 1 && NoBlocks <= MaxBlocks && BlockTable[NoBlocks].slide > 0)
        block = NoBlocks;
    else if (Fint(236, 1) == 1 && NoBlocks >= 1)
        block = 1;
    if (block == 0) return;
    // The sign is dropped because a value of 0 or below tells soilViscosity to compute its own;
    // here only the magnitude counts.
    const double v = std::fabs(Freal(236, 2));
    // Keeps the part of the block inside lo..hi: block cells 100 to 500 and a chunk 300 to 600
    // give 300 to 500, so neighbouring chunks do not write the same cells.
    const int a = std::max({BlockTable[block].cellstart, lo, 1});
    const int b = std::min({BlockTable[block].cellend, hi, NoCells});
    for (int c = a; c <= b; ++c) Cgamma[c] = v;
}

// F 24 8 and 9: low-Reynolds-number damping, column terms carried in cell order.
void lowReynoldsDamping(int first, int last, int model) {
    ColumnTerms t;
    double below = 0.0;
    // A range that starts inside a column has not passed its bed cell, so the column terms and the
    // height below are rebuilt here. After that they are carried along, which needs the cells of a
    // column numbered consecutively from the bed up.
    if (Ccellb[first] > 0) {
        t = columnTerms(bedCellOf(first));
        below = heightBelow(first);
    }
    for (int c = first; c <= last; ++c) {
        if (Ccellb[c] == 0) {
            t = columnTerms(c);
            below = 0.0;
        }
        // Ckdist is half the cell height, so y is the height of the cell centre above the bed.
        // With Ckdist 0.05 the second cell has 0.1 below it and y 0.15.
        const double y = below + Ckdist[c];
        below += 2.0 * Ckdist[c];
        // Columns at a Reynolds number of 3000 or more keep the undamped value. The negated test
        // also sends a value that is not a number this way.
        if (!(t.re < 3000.0)) {
            Cgammaz[c] = Cgamma[c];
            continue;
        }
        const double yplus = y * t.uk * 1e6;
        double f;
        if (model == 8) {
            // The factor goes from 0 at the wall towards 1: yplus 10 gives 1 - exp(-0.067), about
            // 0.065, and yplus 100 about 0.999.
            f = std::max(0.0, 1.0 - std::exp(-0.0002 * yplus - 0.00065 * yplus * yplus));
        } else {
            const double k = Ckinen[c];
            const double rt = k * k * 1e6 / Cepsilon[c];
            const double e = 1.0 - std::exp(-0.03846 * yplus);
            // The order of the arguments of std::max matters. Where k is 0 both at the bed and in
            // the cell, e is 0 and the power is infinite, so the product is not a number; the
            // comparison then fails and the first argument, 0.0, is returned.
            f = std::max(0.0, e * e * (1.0 + 4.1 * std::pow(rt, -0.75)));
        }
        Cgammaz[c] = Cgamma[c] * f + 0.001;
    }
}

// F 24 10 to 13: shallow-water damping, each bed cell writing its column.
void shallowDamping(int first, int last, int model) {
    // The range that holds the bed cell writes the whole column, and reads Cgamma up to its top.
    // The cells above must have their Cgamma already, so a range has to hold whole columns.
    for (int cb = first; cb <= last; ++cb) {
        if (Ccellb[cb] != 0) continue;
        const ColumnTerms t = columnTerms(cb);
        // Viscosity from friction velocity and depth: uk 0.05 and hh 0.5 give 0.11 * 0.05 * 1.0 *
        // 1000 = 5.5. Mode 2 takes the geometric mean with Cgamma, so 22 and 5.5 give 11, plus
        // 0.001.
        const double v = 0.11 * t.uk * 2.0 * t.hh * 1000.0;
        // Without turbulence at the bed v would be 0 and leave just 0.001, so such columns keep
        // Cgamma.
        const bool moving = t.uk > 1e-10;
        int mode = 0;  // 0: Cgamma, 1: v + 0.001, 2: sqrt(Cgamma v) + 0.001
        if (model == 10 || model == 11) {
            // Half the depth over the horizontal cell size. For a bed face of area 100 and hh 0.3
            // the ratio is 0.03: model 11 then uses v alone, model 10 the geometric mean. At 0.07
            // both use the mean, and from 0.1 on neither damps.
            const double r = t.hh / (std::sqrt(Fareas[Csurfb[cb]]) + 1e-15);
            if (model == 11 && r < 0.05 && moving) mode = 1;
            else if (r < 0.1 && moving) mode = 2;
        } else {
            bool open = true;
            if (model == 13) {
                const int top = topCellOf(cb);
                // Model 13 damps only columns whose top cell lacks a neighbour on at least one
                // side; model 12 damps wherever the ratio is small enough.
                open = !(Ccelle[top] && Ccellw[top] && Ccelln[top] && Ccells[top]);
            }
            const int b = Cbedcell[cb];
            if (open && validBedCell(b) && Barea) {
                const double r2 = t.hh / std::sqrt(Barea[b] + 1e-15);
                const double r3 = t.hh / (std::sqrt(Barea[b]) + 1e-15);
                if (r2 < 0.1 && moving) mode = 1;
                else if (r3 < 0.2 && moving) mode = 2;
            }
        }
        forColumn(cb, [&](int m) {
            if (mode == 0) Cgammaz[m] = Cgamma[m];
            else if (mode == 1) Cgammaz[m] = v + 0.001;
            else Cgammaz[m] = std::sqrt(Cgamma[m] * v) + 0.001;
        });
    }
}

void scaleFactors(int first, int last, int equation) {
    // Factors within 0.99 to 1.01 count as 1 and are skipped.
    auto outside = [](double a) { return a > 1.01 || a < 0.99; };
    const double z149 = Freal(149, 1), s149 = Freal(149, 2);
    if (outside(z149))
        for (int c = first; c <= last; ++c) Cgammaz[c] *= z149;
    if (outside(s149))
        for (int c = first; c <= last; ++c) Cgamma[c] *= s149;
    // A reduction acts in every equation, an increase only in equations up to 3: 0.5 acts in
    // equations 2 and 5, 1.5 in 2 but not in 5. Where F 149 and F 544 both act, their factors
    // multiply.
    auto acts = [equation](double a) { return a < 0.99 || (a > 1.01 && equation <= 3); };
    const double z544 = Freal(544, 1), s544 = Freal(544, 2);
    if (acts(z544))
        for (int c = first; c <= last; ++c) Cgammaz[c] *= z544;
    if (acts(s544))
        for (int c = first; c <= last; ++c) Cgamma[c] *= s544;
}

void mixingZones(int first, int last, int equation) {
    const int f548 = Fint(548);
    // Entry 0 of Bmixflag is the switch for the whole array; the entries from 1 on mark the single
    // bed cells.
    if (equation > 3 || f548 < 1 || f548 > 3 || !Bmixflag || Bmixflag[0] != 1) return;
    const double factor = f548 == 1 ? 100.0 : f548 == 2 ? 20.0 : 5.0;
    for (int c = first; c <= last; ++c) {
        const int b = Cbedcell[c];
        if (validBedCell(b) && Bmixflag[b] > 0) Cgammaz[c] *= factor;
    }
}

void cornerColumns(int first, int last) {
    const double f440 = Freal(440);
    if (!(f440 > 1e-20)) return;
    for (int cb = first; cb <= last; ++cb) {
        if (Ccellb[cb] != 0) continue;
        // A corner needs a missing neighbour in both directions. The bed cell decides for its
        // whole column, and only Cgamma is scaled.
        const bool eastWest = Ccelle[cb] == 0 || Ccellw[cb] == 0;
        const bool northSouth = Ccelln[cb] == 0 || Ccells[cb] == 0;
        if (eastWest && northSouth) forColumn(cb, [f440](int m) { Cgamma[m] *= f440; });
    }
}

// F 290: the bed-form factor of each column's bed cell, carried in cell order.
void bedFormFactor(int first, int last, int equation) {
    const double f290 = Freal(290, 1);
    if (!(f290 > 1e-10) || !Bdepth || !Bformheight || equation > 3) return;
    auto factor = [f290](int cb) {
        const int b = Cbedcell[cb];
        if (!validBedCell(b)) return 1.0;
        // The factor never reduces the viscosity. With F 290 of 5 and depth 1, a form height of
        // 0.4 gives 2, while 0.1 gives 0.5 and is raised to 1.
        return std::max(1.0, f290 * Bformheight[b] / (Bdepth[b] + 1e-20));
    };
    // Seeds the factor for a range that starts inside a column. Otherwise the first cell is a bed
    // cell and replaces the 1.0 at once.
    double m = Ccellb[first] > 0 ? factor(bedCellOf(first)) : 1.0;
    for (int c = first; c <= last; ++c) {
        if (Ccellb[c] == 0) m = factor(c);
        Cgammaz[c] *= m;
    }
}

// F 281: bed-form viscosity added to whole columns.
void bedFormViscosity(int first, int last, int equation) {
    const int option = Fint(281, 1);
    if (option < 1 || option > 6) return;
    const double a = Freal(281, 2);
    const bool slide = SlideMode != 0;
    // The bed arrays may be absent, so each option below tests the ones it reads before its loop
    // uses them.
    const bool froudeForms = Bfroude && Bformheight && Bdepth;
    bool usable = false;
    switch (option) {
    case 1: usable = froudeForms && equation <= 3; break;
    case 2: usable = froudeForms; break;
    case 3: usable = froudeForms && !slide; break;
    case 4: usable = Bformheight && !slide && equation <= 3; break;
    case 5: usable = Bdepth && !slide && equation <= 3; break;
    case 6: usable = Bdepth && !slide; break;
    }
    if (!usable) return;
    // Options 2 and 3 add to both arrays, the others to Cgammaz alone.
    const bool both = option == 2 || option == 3;
    for (int cb = first; cb <= last; ++cb) {
        if (Ccellb[cb] != 0) continue;
        const int b = Cbedcell[cb];
        if (!validBedCell(b)) continue;
        double x;
        if (option <= 3) {
            const double d = Bdepth[b], hf = Bformheight[b];
            // Turns the Froude number back into a velocity, Fr * sqrt(g d).
            const double uf = Bfroude[b] * std::sqrt(9.81 * d);
            x = option == 3 ? a * 1000.0 * hf * uf : a * 1000.0 * hf * uf / (28.8 * d * Ckdist[cb]);
        } else {
            const double um = columnTerms(cb).um;
            if (option == 4) {
                x = a * 1000.0 * Bformheight[b] * um;
            } else {
                x = a * 1000.0 * 0.5 * Bdepth[b] * um;
                // This is added after the chunk step divided equation 6 by 1.3, so option 6
                // applies the same 1 / 1.3 to its own addition.
                if (option == 6 && equation == 6) x *= 0.7692;
            }
        }
        forColumn(cb, [x, both](int m) {
            if (both) Cgamma[m] += x;
            Cgammaz[m] += x;
        });
    }
}

// F 144: viscosity added from the local speed.
void addedViscosity(int first, int last) {
    const int option = Fint(144, 1);
    const double a = Freal(144, 2);
    auto speed = [](int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); };
    if (option == 2 || option == 4) {
        for (int c = first; c <= last; ++c) {
            // Options 2 and 4 change the bed cells only, not the column above them.
            if (Ccellb[c] != 0) continue;
            const double x = a * speed(c) / std::sqrt(Fareas[Csurfb[c]]);
            Cgamma[c] += x;
            if (option == 4) Cgammaz[c] += x;
        }
    } else if (option == 7) {
        for (int c = first; c <= last; ++c) {
            const double x = a * 2.0 * Ckdist[c] * 1000.0 * speed(c);
            Cgamma[c] += x;
            Cgammaz[c] += x;
        }
    } else if (option == 8 && Bfroude) {
        for (int c = first; c <= last; ++c) {
            const int b = Cbedcell[c];
            // Limits the Froude number to 0.2 to 1, so that the root below runs from 0 to 1 and
            // never sees a negative number: 0.4 gives sqrt(0.2 / 0.8) = 0.5. Cells without a valid
            // bed cell get 0.2 and so no addition.
            const double fr = validBedCell(b) ? std::min(std::max(Bfroude[b], 0.2), 1.0) : 0.2;
            const double x = a * 2.0 * Ckdist[c] * 1000.0 * speed(c) * std::sqrt((fr - 0.2) / 0.8);
            Cgamma[c] += x;
            Cgammaz[c] += x;
        }
    }
}

// The soil-body viscosity J of slide block r.
double soilViscosity(const BlockRecord& r) {
    const double given = Freal(236, 2);
    if (given > 0.0) return given;
    // Equal cell and bed cell counts mean a body one layer thick. The sums below start at the cell
    // above the bed cell and would find nothing there.
    if (r.cellend - r.cellstart == r.bedend - r.bedstart) return 1e7;
    const double cf = Freal(236, 3), f = Freal(236, 4);
    int n = 0;
    double sk = 0.0, su = 0.0, rsum = 0.0, gsum = 0.0;
    const int q0 = std::max(r.bedstart, 1), q1 = std::min(r.bedend, NoBedCells);
    for (int q = q0; q <= q1; ++q) {
        const int c = Bcellb[q];
        if (c < 1 || c > NoCells) continue;
        // The sums use the second cell of each column; columns without one are left out of n and
        // of the means.
        const int m = Ccellt[c];
        if (m <= 0) continue;
        ++n;
        sk += Ckdist[m];
        su += std::fabs(Cxvel[m]);
        double upper = 0.0;
        forColumn(m, [&upper](int x) { upper += Ckdist[x]; });
        // Without a groundwater table the whole body counts as wet.
        const double o = (Bwaterlevel && Bgroundwater) ? std::max(0.0, Bwaterlevel[q] - Bgroundwater[q]) : 0.0;
        // o is the height above the groundwater table and o2 the rest of the body below it, not
        // below 0. For a body 4 high with o 1, o2 is 3: the resisting sum takes 0.825 * 3 + 1.36 =
        // 3.835 and the weight sum 1.825 * 3 + 1.36 = 6.835, each times 9810 and the area.
        const double o2 = std::max(0.0, 2.0 * upper - o);
        const double area = Faz[Csurfb[m]];
        rsum += ((0.825 * o2 + 1.36 * o) * 9810.0 * f + cf) * area;
        gsum += area * 9810.0 * (1.825 * o2 + 1.36 * o);
    }
    if (n == 0) return std::fabs(given);
    // Becomes 0 once the computed safety factor reaches the F 334 value, leaving the mean speed
    // alone in the denominator.
    const double margin = std::max(0.0, Freal(334, 1) - SlideSafetyFactor[0]);
    // A faster body or a larger margin gives a lower viscosity. The 1e-8 terms keep the quotients
    // finite for a body at rest or without weight.
    return (sk / n) * rsum / (su / n + margin * Freal(17) * rsum / (gsum + 1e-8) + 1e-8) + Freal(338);
}

}  // namespace

void realizableCmu(int first, int last) {
    const double f72 = Freal(72), f34 = Freal(34), limit = Freal(88);
    for (int p = first; p <= last; ++p) {
        const double k = Ckinen[p], eps = Cepsilon[p];
        // Without a positive epsilon the divisions below would fail, so the cell gets the default
        // value, the only use of F 72, F 34 and the limit here.
        if (!(eps > 0.0)) {
            Cgamma[p] = kEpsilonValue(p, 90.0, limit, f72, f34);
            continue;
        }
        const VelocityGradient vg = velocityGradient(p);
        const double vol = Cvol[p];
        double g[3][3];
        // velocityGradient gives the gradient times the cell volume, hence the division.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) g[a][b] = vg.g[a][b] / vol;
        double s[3][3];
        double ss = 0.0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                s[a][b] = 0.5 * (g[a][b] + g[b][a]);
                ss += s[a][b] * s[a][b];
            }
        const double rxy = g[0][1] - g[1][0], rxz = g[0][2] - g[2][0], ryz = g[1][2] - g[2][1];
        const double ustar = std::sqrt(ss + 0.25 * (rxy * rxy + rxz * rxz + ryz * ryz));
        // Stays at -1 without strain, where the quotient below would be 0 / 0. The limits to -1
        // and 1 keep acos defined when rounding carries w past them.
        double w = -1.0;
        if (ss > 0.0) {
            double triple = 0.0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    for (int c = 0; c < 3; ++c) triple += s[a][b] * s[b][c] * s[c][a];
            w = std::min(1.0, std::max(-1.0, 2.54 * triple / std::pow(ss, 1.5)));
        }
        const double phi = 0.333333 * std::acos(w);
        const double as = 2.54 * std::cos(phi);
        // The cap of 0.09 holds until as * k * ustar / eps exceeds about 7.07; at 10 the value is
        // 1 / 14.04, about 0.071.
        const double cmu = std::min(0.09, 1.0 / (4.04 + as * k * ustar / eps));
        Cgamma[p] = cmu * 1000.0 * k * k / eps;
    }
}

void eddyViscosityChunk(int first, int last, int rangeFirst, int rangeLast) {
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    if (last < first) return;
    Options o;
    o.model = Fint(24);
    o.equation = Equation;
    o.f72 = Freal(72);
    o.f34 = Freal(34);
    o.limit = Freal(88);
    const int m = o.model;
    const bool damped = m >= 8 && m <= 13;

    modelValue(first, last, o);

    // 0.7692 is 1 / 1.3, the usual k-epsilon constant for the diffusion of epsilon. Done before
    // Cgammaz is derived, so that both arrays carry it.
    if (o.equation == 6 && epsilonViscosityDivided(m))
        for (int c = first; c <= last; ++c) Cgamma[c] *= 0.7692;
    stratification(first, last, o);
    // The first and the last chunk also cover the block cells before and
    // after the range, which the call over the whole range writes.
    slideBlockValue(first <= rangeFirst ? 1 : first, last >= rangeLast ? NoCells : last);
    // The damping models write Cgammaz themselves from the undamped Cgamma. With F 121 other than
    // 0 and no damping model, the steps below act on the Cgammaz values already there.
    if (Fint(121) == 0 && !damped)
        for (int c = first; c <= last; ++c) Cgammaz[c] = Cgamma[c];
    if (m == 8 || m == 9) lowReynoldsDamping(first, last, m);
    else if (damped) shallowDamping(first, last, m);
    const double f14 = Freal(14);
    // Added after the damping and before the factors, so F 149, F 544 and the later factors scale
    // this part too.
    if (f14 > 0.001)
        for (int c = first; c <= last; ++c) {
            Cgamma[c] += f14;
            Cgammaz[c] += f14;
        }
    scaleFactors(first, last, o.equation);
    mixingZones(first, last, o.equation);
    cornerColumns(first, last);
    bedFormFactor(first, last, o.equation);
    bedFormViscosity(first, last, o.equation);
    addedViscosity(first, last);
}

// True only for the range that ends at the last cell, so a sweep in several ranges runs the soil
// step once. It must follow all chunks, because it overwrites cells of slide blocks anywhere in
// the grid.
bool soilBodyStep(int last) { return Fint(236, 1) > 0 && last == NoCells; }

void soilBodyViscosity() {
    const int blocks = std::min(NoBlocks, MaxBlocks);
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.slide != 1) continue;
        const double j = soilViscosity(r);
        const int q0 = std::max(r.bedstart, 1), q1 = std::min(r.bedend, NoBedCells);
        for (int q = q0; q <= q1; ++q) {
            const int c = Bcellb[q];
            if (c < 1 || c > NoCells) continue;
            int level = 0;
            forColumn(c, [&level, j](int m) {
                // The two lowest cells of each column get the body's viscosity and those above ten
                // times as much: 1e7 becomes 1e8 from the third cell up.
                const double v = level++ < 2 ? j : 10.0 * j;
                Cgamma[m] = v;
                Cgammaz[m] = v;
            });
        }
    }
}

void roughnessZoneViscosity(int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    if (Equation > 6) return;
    const int option = Fint(189, 1);
    const double a = Freal(189, 2);
    if (option == 14) {
        for (int c = first; c <= last; ++c) {
            Cgamma[c] += a;
            Cgammaz[c] += a;
        }
        return;
    }
    if ((option != 12 && option != 13) || !Bformheight) return;
    for (int cb = first; cb <= last; ++cb) {
        if (Ccellb[cb] != 0) continue;
        const int b = Cbedcell[cb];
        if (!validBedCell(b)) continue;
        const double height = Bformheight[b];
        double below = 0.0;
        for (int guard = 0, m = cb; m > 0 && guard < NoCells; ++guard, m = Ccellt[m]) {
            // A cell counts while its centre is not above the form height. With height 0.2 and
            // cells of Ckdist 0.05 the centres lie at 0.05, 0.15 and 0.25, so two cells are
            // changed.
            if (below + Ckdist[m] > height) break;
            if (option == 12) {
                Cgamma[m] *= a;
                Cgammaz[m] *= a;
            } else {
                Cgamma[m] += a;
                Cgammaz[m] += a;
            }
            below += 2.0 * Ckdist[m];
        }
    }
}

void eddyViscosity(int first, int last) {
    eddyViscosityChunk(first, last, first, last);
    if (soilBodyStep(last)) soilBodyViscosity();
    roughnessZoneViscosity(first, last);
}
