/*
 * Brings the water of the discharge groups into the equation being solved, by adding each inflow
 * face's mass flux to Cap and the flux times the inflow value to Csource. dischargeBoundary first
 * settles every group's discharge in GroupDischarge, then clears Cgroup and picks a profile that
 * spreads the discharge over the group's face list. The lists, face levels and areas come from the
 * face list builder and must fit the current grid. Cgroup ends up as +g in inflow cells and -g in
 * outflow cells, and outflow cells get nothing else here. dischargeBoundaryFast is a separate path
 * that fills the coefficients of five equations in one pass.
 */
#include "core/flow/discharge_bc.h"

#include <cmath>

#include "core/flow/log_profile.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

namespace {

// Group numbers start at 1, so loops run from 1 up to and including this value, and entry 0 of the
// per-group arrays stays unused.
constexpr int LastGroup = NoDischargeGroups - 1;

// Notes written once per set of face lists.
int pairingNoted[2] = {-1, -1};
// Indexed by group number, so that one group without a bed cell does not silence the warning for
// another.
bool noBedNoted[NoDischargeGroups];
bool roughnessNoted = false;

// The list length of every group for this pass, read once and clamped, so an
// edit of the group from the discharge editor cannot index past the list.
struct ListLengths {
    int n[NoDischargeGroups];
};

// A pass works with these copies instead of surfno, so all its loops over a group agree on the
// length even if the record changes meanwhile.
ListLengths readListLengths() {
    ListLengths l{};
    for (int g = 1; g <= LastGroup; ++g) {
        // The relaxed load guarantees a whole value only; it does not order the read against
        // changes to surflist, so each face number is still checked by innerCell.
        const int n = __atomic_load_n(&DischargeGroups[g].surfno, __ATOMIC_RELAXED);
        l.n[g] = n < 0 ? 0 : (n > MaxGroupFaces ? MaxGroupFaces : n);
    }
    return l;
}

// The cell inside the grid of face f, or 0 for a number that is no face or
// a face without a cell (stale lists).
int innerCell(int f) {
    if (f < 1 || f > NoSurfaces) return 0;
    // A face at the grid's edge has a cell on one side only and 0 on the other. If both sides are
    // filled, the first one is taken.
    const int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
    return c >= 1 && c <= NoCells ? c : 0;
}

// Inflow value of the current equation for face f with inflow velocity v.
double inflowValue(const DischargeGroup& d, int f, double v) {
    // Equations 1 and 2 take the velocity component along x or y, while 5 and 6 ignore v and use
    // the group's fixed values. For the other equations the result is 0, yet the caller still adds
    // the mass flux to Cap.
    switch (Equation) {
    case 1: return v * Fvecx[f] * Fsign[f];
    case 2: return v * Fvecy[f] * Fsign[f];
    case 5: return d.kinflow;
    case 6: return d.epsinflow;
    default: return 0.0;
    }
}

// Acts like an upstream neighbour with value p: the flux mA strengthens the cell's own coefficient
// and mA * p pulls the solution towards p. Both are sums, so a cell with two listed faces gets
// both shares, but the mark is overwritten and the last group to reach the cell keeps it.
void giveInflow(int c, int g, double mA, double p) {
    Cap[c] += mA;
    Csource[c] += mA * p;
    Cgroup[c] = g;
}

void markOutflow(const DischargeGroup& d, int n, int g) {
    for (int q = 0; q < n; ++q)
        if (const int c = innerCell(d.surflist[q])) Cgroup[c] = -g;
}

// An inflow group whose discharge has turned negative is handled as outflow. With a discharge of
// exactly 0 it is neither, so its cells keep the mark 0.
bool outflowGroup(const DischargeGroup& d, double Q) { return d.inflow == 0 || (d.inflow == 1 && Q < 0); }
bool inflowGroup(const DischargeGroup& d, double Q) { return d.inflow == 1 && Q > 0; }

// The three lines of the F 1 letter R for the face at list position 0.
void logProfile(double m, double zb, double v, double A, int c) {
    LogScope log;
    log.printf("Boundary condition, logarithmic inflow. uplus = %lf\n", m);
    log.printf("levbed = %lf, k = %d, Vel = %lf, Area = %lf\n", zb, -1, v, A);
    // Csource already holds this pass's inflow, because the callers log after giveInflow.
    log.printf("source = %lf, Equation = %d\n", Csource[c], Equation);
}
bool profileLog() { return Fletter(1) == 'R' && Iter == 1; }

// 1. Discharges at the simulated time.
void groupDischarges(const ListLengths& len) {
    const bool series = TimeiFlag != 0 && NoTimeiSteps > 0 && TimeiTime && TimeiQ;
    if (!series) {
        for (int g = 1; g <= LastGroup; ++g) GroupDischarge[g] = DischargeGroups[g].discharge;
        return;
    }
    // The weight p.w belongs to the row before, and 1 - p.w to the row after. With w = 0.25 and 10
    // and 20 m3/s in the two rows, the discharge is 0.25 * 10 + 0.75 * 20 = 17.5 m3/s, stored as
    // 17500 kg/s.
    const TimeiPosition p = timeiPosition(stimet);
    const bool log = Fletter(1) == 'H' && Equation == 1;
    for (int g = 1; g <= LastGroup; ++g) {
        // Groups 1 and 2 follow the series even without faces; a higher group without faces keeps
        // its last GroupDischarge.
        if (len.n[g] <= 0 && g > 2) continue;
        const double q = p.w * TimeiQ[p.before][g] + (1.0 - p.w) * TimeiQ[p.after][g];
        GroupDischarge[g] = 1000.0 * q;
        // The recirculation, cyclic and inflow file profiles take their flux from the record's
        // discharge and not from GroupDischarge, so they follow the series only through this line.
        if (Fint(435) == 1) DischargeGroups[g].discharge = 1000.0 * q;
        if (log) logPrintf("Discharge for group %d = %lf, stimet = %lf\n", g, 1000.0 * q, stimet);
    }
}

// 2. Outflow discharges from the water balance (F 287).
void balanceOutflows(const ListLengths& len) {
    const int option = Fint(287, 1);
    const double low = Freal(287, 2), high = Freal(287, 3);
    for (int g = 1; g <= LastGroup; ++g) {
        if (len.n[g] <= 0 || DischargeGroups[g].inflow != 0) continue;
        // A reference, so the new value is stored at once and the balance of the groups after this
        // one already counts it. The result therefore depends on the group order.
        double& Q = GroupDischarge[g];
        switch (option) {
        case 2: Q = balanceDischarge(g); break;
        case 3:
        // The balance may raise the discharge but not lower it; option 4 is the reverse. With 3000
        // from the balance and 2000 given, options 3 and 7 yield 3000 and option 4 yields 2000.
        case 7: Q = std::fmax(balanceDischarge(g), Q); break;
        case 4: Q = std::fmin(balanceDischarge(g), Q); break;
        case 5:
        case 6: {
            const double B = balanceDischarge(g);
            Q = std::fmax(B, low * std::fmin(B, high * Q));
            break;
        }
        default: break;
        }
    }
}

// 4. The cyclic profile gathered from the outflow group 2: the mean U, k and
// epsilon of the cells of its faces at each level.
void gatherCyclicProfile(const ListLengths& len) {
    const int top = nk < MaxCyclicLevels ? nk : MaxCyclicLevels;
    static int count[MaxCyclicLevels + 1];
    for (int l = 0; l <= top; ++l) {
        CyclicValue2[l] = CyclicValue3[l] = CyclicValue4[l] = 0.0;
        count[l] = 0;
    }
    const DischargeGroup& d = DischargeGroups[2];
    for (int q = 0; q < len.n[2]; ++q) {
        const int c = innerCell(d.surflist[q]);
        const int l = d.surflevel[q];
        // Levels count from 1 at the bed cell, and a face without a cell has level 0. Faces above
        // the top level are left out of the means.
        if (!c || l < 0 || l > top) continue;
        CyclicValue2[l] += Cxvel[c];
        CyclicValue3[l] += Ckinen[c];
        CyclicValue4[l] += Cepsilon[c];
        ++count[l];
    }
    for (int l = 0; l <= top; ++l)
        if (count[l] > 0) {
            CyclicValue2[l] /= count[l];
            CyclicValue3[l] /= count[l];
            CyclicValue4[l] /= count[l];
        }
    // Cannot be 0, since the caller gathers only when the first F 174 integer is negative; with -5
    // the values are logged every 500 iterations.
    const int every = 100 * std::abs(Fint(174, 1));
    if (Iter % every == 0) {
        LogScope log;
        log.printf("Cyclic values, stimet = %lf\n", stimet);
        const int last = nk + 1 < MaxCyclicLevels ? nk + 1 : MaxCyclicLevels;
        for (int l = 1; l <= last; ++l)
            log.printf("U, K, E (%d) = %lf %lf %lf\n", l, CyclicValue2[l], CyclicValue3[l], CyclicValue4[l]);
    }
    // The caller gathers only while this count is below the size of the negative F 174 integer.
    // Each pass starts from zeros, so the last one replaces the earlier means.
    ++CyclicPasses;
    CyclicProfileReady = 1;
}

// 5.1 Recirculation: group 1's faces take the mean of their own cell and the
// cell of group 2's face at the same list position.
void recirculation(const ListLengths& len) {
    const DischargeGroup& in = DischargeGroups[1];
    const DischargeGroup& out = DischargeGroups[2];
    const int n = len.n[1] < len.n[2] ? len.n[1] : len.n[2];
    // Logged again only when the two lengths differ from the pair noted last, since this runs for
    // every equation and iteration.
    if (len.n[1] != len.n[2] && (pairingNoted[0] != len.n[1] || pairingNoted[1] != len.n[2])) {
        logPrintf("Warning: discharge groups 1 and 2 list %d and %d faces, the recirculation pairs the first %d\n",
                  len.n[1], len.n[2], n);
        pairingNoted[0] = len.n[1];
        pairingNoted[1] = len.n[2];
    }
    const double m = in.discharge / (1e-30 + in.area);
    for (int q = 0; q < n; ++q) {
        const int f1 = in.surflist[q];
        const int e = innerCell(f1), o = innerCell(out.surflist[q]);
        // A stale face on either side drops the whole pair, and its share of the discharge is not
        // moved to the other faces.
        if (!e || !o) continue;
        Cgroup[e] = 1;
        Cgroup[o] = -2;
        double p = 0.0;
        // Equations without a case keep p = 0, so the water enters without a velocity across x.
        switch (Equation) {
        case 1: p = 0.5 * (Cxvel[e] + Cxvel[o]) * Fvecx[f1] * Fsign[f1]; break;
        case 5: p = 0.5 * (Ckinen[e] + Ckinen[o]); break;
        case 6: p = 0.5 * (Cepsilon[e] + Cepsilon[o]); break;
        default: break;
        }
        const double mA = m * Fareas[f1];
        Cap[e] += mA;
        Csource[e] += mA * p;
    }
}

double cyclicAt(const double* profile, int level) {
    // The level comes from the group record, so it is checked against the profile's bounds before
    // it is used as an index.
    return level >= 0 && level <= MaxCyclicLevels ? profile[level] : 0.0;
}

// 5.2 Cyclic profile: U, k and epsilon by face level.
void cyclicProfile(const ListLengths& len) {
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (len.n[g] <= 0) continue;
        if (d.inflow == 0) markOutflow(d, len.n[g], g);
        if (d.inflow != 1) continue;
        // Mass flux per unit area, the same for every face: the gathered profile shapes the values
        // carried in, not how the water is spread over the height.
        const double m = d.discharge / (d.area + 1e-30);
        for (int q = 0; q < len.n[g]; ++q) {
            const int f = d.surflist[q];
            const int c = innerCell(f);
            if (!c) continue;
            const int l = d.surflevel[q];
            double p = 0.0;
            switch (Equation) {
            case 1: p = cyclicAt(CyclicValue2, l) * Fvecx[f] * Fsign[f]; break;
            case 5: p = cyclicAt(CyclicValue3, l); break;
            case 6: p = cyclicAt(CyclicValue4, l); break;
            default: break;
            }
            giveInflow(c, g, m * Fareas[f], p);
        }
    }
}

// 5.3 The file "inflow": group 1 takes its values point by point; a new point
// starts at every face of a top cell.
void inflowFileProfile(const ListLengths& len) {
    // Outflow cells are marked for all groups first, because the return below leaves early when
    // group 1 brings no water in.
    for (int g = 1; g <= LastGroup; ++g)
        if (len.n[g] > 0 && outflowGroup(DischargeGroups[g], GroupDischarge[g]))
            markOutflow(DischargeGroups[g], len.n[g], g);
    const DischargeGroup& d = DischargeGroups[1];
    if (len.n[1] <= 0 || !inflowGroup(d, GroupDischarge[1])) return;
    const double m = d.discharge / (d.area + 1e-30);
    const int rows = InflowFileRows < MaxInflowP ? InflowFileRows : MaxInflowP;
    int r = 1;
    for (int q = 0; q < len.n[1]; ++q) {
        const int f = d.surflist[q];
        const int c = innerCell(f);
        if (!c) continue;
        // The counter moves before the row is read, so a list that starts with a top cell takes
        // its first values from row 2. buildGroup lists a column downwards, so the faces below
        // keep that row until the next top cell.
        if (Ccellt[c] == 0) ++r;
        // When the table has no more rows, the remaining faces get neither flux nor mark.
        if (r > rows) break;
        const double A = Fareas[f];
        // The bed cell has level 1 and so reads column 2.
        const int col = d.surflevel[q] + 1;
        // The inflow value times A: U and V of the table along the area vector.
        double pA = 0.0;
        if (col >= 1 && col <= InflowFileCols && col < InflowRowLength) {
            switch (Equation) {
            case 1: pA = InflowU[r][col] * Fax[f] * Fsign[f]; break;
            case 2: pA = InflowV[r][col] * Fay[f] * Fsign[f]; break;
            case 5: pA = InflowK[r][col] * A; break;
            case 6: pA = InflowEps[r][col] * A; break;
            default: break;
            }
        }
        // The mass enters even where the table has no column for the level; the value carried in
        // is then 0.
        Cap[c] += m * A;
        Csource[c] += m * pA;
        Cgroup[c] = 1;
    }
}

// 5.4 Depth-weighted profile (F 524): full weight in the lower half of the
// flow depth, falling linearly to 0 at the top.
void depthWeightedProfile(const ListLengths& len) {
    // Removes only the velocity carried in. The mass flux and the k and epsilon of the group still
    // enter.
    const bool noMomentum = Fint(366) == 1;
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int n = len.n[g];
        const double Q = GroupDischarge[g];
        if (n <= 0) continue;
        if (outflowGroup(d, Q)) markOutflow(d, n, g);
        if (!inflowGroup(d, Q)) continue;
        // The starting values lie far outside so that the first cell replaces both. If no face has
        // a cell, the depth comes out negative and weight falls back to 1 without dividing.
        double zb = 100000.0, zt = -100000.0;
        for (int q = 0; q < n; ++q)
            if (const int c = innerCell(d.surflist[q])) {
                zb = std::fmin(zb, Czcenter[c] - Ckdist[c]);
                zt = std::fmax(zt, Czcenter[c] + Ckdist[c]);
            }
        const double depth = zt - zb;
        // With the bed at 0 and the top at 4, a cell centred at 1 gets 2 * 3 / 4 = 1.5, cut to 1,
        // and one centred at 3 gets 0.5.
        auto weight = [&](int c) { return depth > 0 ? std::fmin(1.0, 2.0 * (zt - Czcenter[c]) / depth) : 1.0; };
        double sum = 0.0;
        for (int q = 0; q < n; ++q) {
            const int f = d.surflist[q];
            if (const int c = innerCell(f)) sum += weight(c) * Fareas[f];
        }
        // Scales the weights so that the face fluxes add up to Q. Two faces of 2 m2 with weights 1
        // and 0.5 and Q = 3000 kg/s give a sum of 3 and b = 1000, hence fluxes of 2000 and 1000
        // kg/s.
        const double b = Q / (sum + 1e-30);
        for (int q = 0; q < n; ++q) {
            const int f = d.surflist[q];
            const int c = innerCell(f);
            if (!c) continue;
            const double m = weight(c) * b;
            giveInflow(c, g, m * Fareas[f], inflowValue(d, f, noMomentum ? 0.0 : m / 1000.0));
        }
        const int f0 = d.surflist[0], c0 = innerCell(f0);
        if (profileLog() && c0) {
            const double m0 = weight(c0) * b;
            logProfile(m0, zb, noMomentum ? 0.0 : m0 / 1000.0, Fareas[f0], c0);
        }
    }
}

// Uniform inflow of one inflow group: the same flux on every face.
void uniformInflow(const DischargeGroup& d, int n, int g, double Q) {
    const bool noMomentum = Fint(366) == 1;
    // For 5000 kg/s through 10 m2 this is 500 kg/s per m2. Divided by the water density of 1000 it
    // gives the inflow velocity of 0.5 m/s, and a face of 2 m2 receives 1000 kg/s.
    const double m = Q / (d.area + 1e-30);
    const bool extra = g == 1 && Equation == 1 && std::fabs(Freal(513)) > 1e-10 && Fint(115) == 0;
    for (int q = 0; q < n; ++q) {
        const int f = d.surflist[q];
        const int c = innerCell(f);
        if (!c) continue;
        const double A = Fareas[f];
        giveInflow(c, g, m * A, inflowValue(d, f, noMomentum ? 0.0 : m / 1000.0));
        // Shares F 513 over the faces by area. It is a plain source, so Cap does not change.
        if (extra) Csource[c] += Freal(513) * A / (d.area + 1e-20);
    }
}

void uniformProfile(const ListLengths& len) {
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const double Q = GroupDischarge[g];
        if (len.n[g] <= 0) continue;
        if (outflowGroup(d, Q)) markOutflow(d, len.n[g], g);
        if (inflowGroup(d, Q)) uniformInflow(d, len.n[g], g, Q);
    }
}

// 7. Logarithmic profile (F 202): weight ln(30 (z - zb) / ks) over the bed
// level zb, of the lowest bed cell (option 1) or of each column (option 2).
void logarithmicProfile(const ListLengths& len) {
    const int option = Fint(202, 1);
    const double ks = Freal(202, 2);
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int n = len.n[g];
        const double Q = GroupDischarge[g];
        if (n <= 0) continue;
        if (outflowGroup(d, Q)) markOutflow(d, n, g);
        if (!inflowGroup(d, Q)) continue;

        LogProfile profile;
        const LogProfileStart start = startLogProfile(d, n, option, ks, &profile);
        // Without a bed level or a roughness height the logarithm has no value.
        if (start != LogProfileStart::Ready) {
            if (start == LogProfileStart::NoBedCell && !noBedNoted[g]) {
                logPrintf("Warning: discharge group %d has no bed cell, uniform inflow used instead of the "
                          "logarithmic profile\n", g);
                noBedNoted[g] = true;
            }
            if (start == LogProfileStart::NoRoughness && !roughnessNoted) {
                logPrintf("Warning: the roughness height of F 202 is not above 0, uniform inflow used instead of "
                          "the logarithmic profile\n");
                roughnessNoted = true;
            }
            uniformInflow(d, n, g, Q);
            continue;
        }
        // The second walk goes on from the bed level the first one left.
        double sum = 0.0;
        // buildGroup lists each column from the top down, so going backwards meets the bed cell
        // first. The profile carries its bed level from call to call, so this walk and the next
        // must visit the same cells in the same order.
        for (int q = n - 1; q >= 0; --q) {
            const int f = d.surflist[q];
            const int c = innerCell(f);
            if (!c) continue;
            sum += profile.next(c) * Fareas[f];
        }
        // Dividing by the weighted area makes the fluxes of the second walk add up to Q.
        const double b = Q / (sum + 1e-30);
        double m0 = 0.0, A0 = 0.0;
        int c0 = 0;
        for (int q = n - 1; q >= 0; --q) {
            const int f = d.surflist[q];
            const int c = innerCell(f);
            if (!c) continue;
            const double m = profile.next(c) * b;
            giveInflow(c, g, m * Fareas[f], inflowValue(d, f, m / 1000.0));
            // Position 0 comes last in this backward walk; its values are kept for the log lines
            // after the loop.
            if (q == 0) {
                m0 = m;
                A0 = Fareas[f];
                c0 = c;
            }
        }
        if (profileLog() && c0) logProfile(m0, profile.zb, m0 / 1000.0, A0, c0);
    }
}

// 8. Coarse levels of the multi-level driver: each face acts on the coarse
// cell that contains its cell.
void coarseLevelProfile(const ListLengths& len) {
    if (!F152list) return;
    auto coarseCell = [](int f) {
        int c = innerCell(f);
        // One step up per level: at level 3 the cell number is looked up twice, at level 2 once. A
        // number outside the valid range becomes 0 and ends the search.
        for (int l = 1; c && l < CurrentLevel; ++l) {
            c = F152list[c][0];
            if (c < 1 || c > MaxCeller) c = 0;
        }
        return c;
    };
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int n = len.n[g];
        const double Q = GroupDischarge[g];
        if (n <= 0) continue;
        const bool out = outflowGroup(d, Q), in = inflowGroup(d, Q);
        const double m = Q / (d.area + 1e-30);
        for (int q = 0; q < n && (in || out); ++q) {
            const int f = d.surflist[q];
            const int c = coarseCell(f);
            if (!c) continue;
            // Faces of several fine cells can fall in one coarse cell. Their fluxes add up there,
            // so the coarse grid receives the same total as the uniform profile gives on the fine
            // one.
            if (out)
                Cgroup[c] = -g;
            else
                giveInflow(c, g, m * Fareas[f], inflowValue(d, f, m / 1000.0));
        }
    }
}

}  // namespace

// Discharge that group g needs to close the water balance, from the other groups and the change of
// stored water. Groups flagged in G7List count negative, the others positive. With 5000 kg/s
// unflagged, 2000 flagged and a storage change of 6 m3 in 60 s, the result is 5000 - 2000 + 100 =
// 3100 kg/s.
double balanceDischarge(int g) {
    double S = 0.0;
    for (int j = 1; j <= LastGroup; ++j) {
        if (j == g) continue;
        const bool counted = j <= G7Count && G7List[j].i[0] != 0;
        S += counted ? -GroupDischarge[j] : GroupDischarge[j];
    }
    // F 17 sets the shortest span, so two surface updates at nearly the same time do not blow up
    // the storage term.
    const double span = std::fmax(Freal(17), SurfaceUpdateTime - PrevSurfaceUpdateTime);
    // Never negative: a shortage of water gives 0 and does not turn the outflow into an inflow.
    return std::fmax(0.0, S + 1000.0 * StorageChange / span);
}

// Works on the equation selected by Equation and adds to Cap and Csource, so a second call on the
// same arrays would count the inflow twice.
void dischargeBoundary() {
    if (!DischargeGroups) return;
    const ListLengths len = readListLengths();
    groupDischarges(len);
    // Needs the discharges of all groups, so it must follow groupDischarges, and it overwrites
    // those of the outflow groups before any profile reads them.
    balanceOutflows(len);
    // GroupDischarge is up to date even when this returns early.
    if (!Cgroup || !Cap || !Csource) return;

    for (int c = 1; c <= NoCells; ++c) Cgroup[c] = 0;

    const int L1 = Fint(174, 1);
    // Tied to equation 1 so that an iteration counts as one pass and not one for each equation.
    if (L1 < 0 && CyclicRead == 0 && CyclicPasses < -L1 && Equation == 1) {
        double largest = MaxResidual[1];
        for (int e = 2; e <= 6; ++e) largest = std::fmax(largest, MaxResidual[e]);
        // The profile is gathered only once all six residuals are below 0.01, so that it comes
        // from a nearly converged flow.
        if (largest < 0.01) gatherCyclicProfile(len);
    }

    const DischargeGroup& g1 = DischargeGroups[1];
    const DischargeGroup& g2 = DischargeGroups[2];
    const bool fine = CurrentLevel <= 1;
    bool uniformPlace = false;  // the uniform (or logarithmic) profile's turn
    // The first condition that holds decides, so at most one profile of this chain gives inflow in
    // a call.
    if (L1 != 0 && g1.inflow == 1 && g2.inflow == 0 && Iter > L1 && CyclicRead == 0 && CyclicProfileReady == 0) {
        recirculation(len);
    } else if (L1 > 0 && fine && (ResultsRead == 1 || CyclicRead == 1 || CyclicProfileReady == 1)) {
        cyclicProfile(len);
    } else if (InflowFileRows > 0) {
        inflowFileProfile(len);
    } else if (fine) {
        if (Fint(524) > 0) {
            depthWeightedProfile(len);
        } else {
            uniformPlace = true;
            if (Fint(202, 1) == 0 && !(L1 != 0 && (Iter >= L1 || ResultsRead != 0))) uniformProfile(len);
        }
    }

    if (Freal(367) > 0 && Equation == 3 && zval) {
        const int last = ni < 29 ? ni : 29;
        for (int i = 2; i <= last && nj >= 1; ++i) {
            // Element 0 of a zval column holds a cell number stored as a floating-point value; a
            // dry column has 0 and is passed over.
            const int c = static_cast<int>(zval[i][2][0]);
            if (c >= 1 && c <= NoCells) Csource[c] += Freal(367);
        }
    }

    // The logarithmic profile takes the uniform profile's place only, so that
    // no group gets its inflow twice.
    if (uniformPlace && Fint(202, 1) > 0 && L1 == 0) logarithmicProfile(len);

    if (CurrentLevel >= 2) coarseLevelProfile(len);
}

// Takes its discharges from the records or the series directly and leaves GroupDischarge alone, so
// the F 287 balance has no effect on this path.
void dischargeBoundaryFast() {
    if (!DischargeGroups || !Cgroup || !FastCoeff || !Csourcem) return;
    const ListLengths len = readListLengths();
    for (int c = 1; c <= NoCells; ++c) Cgroup[c] = 0;

    const bool series = TimeiFlag > 0 && NoTimeiSteps > 0 && TimeiTime && TimeiQ;
    const TimeiPosition p = series ? timeiPosition(stimet) : TimeiPosition{0, 0, 0.0};
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int n = len.n[g];
        if (n <= 0) continue;
        if (d.inflow == 0) markOutflow(d, n, g);
        if (d.inflow != 1) continue;
        double Q = d.discharge;
        if (series) {
            const double q = p.w * TimeiQ[p.before][g] + (1.0 - p.w) * TimeiQ[p.after][g];
            // A negative value in the series is ignored and the group's own discharge is used.
            if (q >= 0) Q = 1000.0 * q;
        }
        const double m = Q / (d.area + 1e-30);
        // Written as a negated test so that a NaN is skipped as well as zero and negative fluxes;
        // such a group leaves no marks.
        if (!(m > 0)) continue;
        for (int q = 0; q < n; ++q) {
            const int f = d.surflist[q];
            const int c = innerCell(f);
            if (!c) continue;
            const double mA = m * Fareas[f];
            // All five equations share the same mass flux. Source row 2 gets no term below, so
            // that equation's inflow value is 0.
            for (int k = 0; k < 5; ++k) FastCoeff[k][c] += mA;
            Cgroup[c] = g;
            // 0.001 * m is the inflow velocity in m/s, so this is mass flux times velocity
            // component, as inflowValue and giveInflow form it for one equation.
            Csourcem[0][c] += 0.001 * m * mA * Fvecx[f] * Fsign[f];
            Csourcem[1][c] += 0.001 * m * mA * Fvecy[f] * Fsign[f];
            Csourcem[3][c] += d.kinflow * mA;
            Csourcem[4][c] += d.epsinflow * mA;
        }
    }
}

void resetDischargeNotes() {
    // Clamped list lengths are never negative, so -1 matches none and the next mismatch is logged.
    pairingNoted[0] = pairingNoted[1] = -1;
    for (bool& b : noBedNoted) b = false;
    roughnessNoted = false;
}
