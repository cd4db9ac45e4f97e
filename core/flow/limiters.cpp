/*
 * Bounds pressures, velocities and mass fluxes in place once the solver has produced them. The
 * entry points read their data set switches on each call and keep nothing between calls except one
 * log flag. In correctCornerFlow the clipping of Fflux comes before the reversal, so the reversal
 * judges the clipped fluxes and its own result is not clipped again. The passes run in ascending
 * order over the arrays they change, so a later cell can read a value that was limited earlier in
 * the same pass.
 */
#include "core/flow/limiters.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <atomic>
#include <cmath>

namespace {

// Raised by the first clipPressure call that finds no reference cell, so repeated calls log the
// message once.
std::atomic<bool> ReferenceNoted{false};

inline double speed(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }

// The limit must not be negative, or the second test would undo the first. A NaN passes both tests
// unchanged.
inline void clip(double& v, double limit) {
    if (v > limit) v = limit;
    if (v < -limit) v = -limit;
}

// F 136: the water surface between an edge cell and its most similar
// neighbour is kept within the slope F 136.
void slopeLimit(double slope) {
    for (int c = CellFirst; c <= CellLast; ++c) {
        // A cell above or below means the column has more than one cell, and those are left as
        // they are.
        if (Ccellt[c] != 0 || Ccellb[c] != 0) continue;
        // Neighbours in the order that decides a tie: w, e, s, n.
        const int nb[4] = {Ccellw[c], Ccelle[c], Ccells[c], Ccelln[c]};
        if ((nb[0] != 0) + (nb[1] != 0) + (nb[2] != 0) + (nb[3] != 0) > 2) continue;
        const double pc = Cpres[c];
        int partner = -1;
        double best = 0.0;
        for (int k = 0; k < 4; ++k) {
            if (!nb[k]) continue;
            const double d = std::fabs(Cpres[nb[k]] - pc);
            if (partner < 0 || d < best) {
                partner = k;
                best = d;
            }
        }
        if (partner < 0) continue;
        const int x = nb[partner];
        // Entries 0 and 1 are west and east, hence the i sizes for partner below 2 and the j sizes
        // otherwise.
        const double r = partner < 2 ? Cidist[c] + Cidist[x] : Cjdist[c] + Cjdist[x];
        // 9810 turns a height of water into a pressure: slope 0.01 over r = 20 gives L = 1962, or
        // 0.2 m of water.
        const double L = slope * 9810.0 * r;
        Cpres[c] = std::fmin(std::fmax(pc, Cpres[x] - L), Cpres[x] + L);
    }
}

// F 203 1, 2, 3: vertical velocity and flux at faces between stacked cells.
void verticalLimit(int mode) {
    for (int f = FaceFirst; f <= FaceLast; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        // Faces with a cell on one side only are boundaries and keep their flux.
        if (c1 == 0 || c2 == 0 || (Ftype1[f] != 6 && Ftype2[f] != 6)) continue;
        const double mean = 0.5 * (speed(c1) + speed(c2));
        double v;
        if (mode == 1) {
            v = 0.1 * mean;
        } else if (mode == 2) {
            // Scales by the height to length ratio of the first cell alone, whatever the shape of
            // the second.
            v = mean * Ckdist[c1] / Cidist[c1];
        } else {
            const double r = (Ckdist[c1] + Ckdist[c2]) / (Cidist[c1] + Cidist[c2] + Cjdist[c1] + Cjdist[c2]);
            // Mode 3 acts on flat cells only. With Ckdist 0.05 and Cidist and Cjdist 10 in both
            // cells, r = 0.1 / 40 = 0.0025, so a mean speed of 2 gives the limit 0.005.
            if (!(r < 0.01)) continue;
            v = mean * r;
        }
        // A cell between two such faces is clipped twice and ends within the smaller limit. The
        // limits come from horizontal speeds, so clipping Czvel does not change those of later
        // faces.
        clip(Czvel[c1], v);
        clip(Czvel[c2], v);
        clip(Fflux[f], 1000.0 * Fareas[f] * v);
    }
}

// F 550 1: cells that only lose water get one face turned round.
void outflowOnlyCells(int innerIteration) {
    const bool report = innerIteration == Fint(33, 2) && Fletter(1) == 'K';
    for (int c = CellFirst; c <= CellLast; ++c) {
        if (Cgroup && Cgroup[c] != 0) continue;
        // Flux positive from Fcell1 to Fcell2: out of the cell through its
        // east, north and top faces, into it through the others.
        if (Fflux[Csurfb[c]] > 0.0 || Fflux[Csurfs[c]] > 0.0 || Fflux[Csurfw[c]] > 0.0 ||
            Fflux[Csurft[c]] < 0.0 || Fflux[Csurfn[c]] < 0.0 || Fflux[Csurfe[c]] < 0.0)
            continue;
        // The three arrays must keep the same order of sides, as one index picks the neighbour,
        // the face and the letter.
        const int neighbour[6] = {Ccells[c], Ccellw[c], Ccelln[c], Ccelle[c], Ccellb[c], Ccellt[c]};
        const int face[6] = {Csurfs[c], Csurfw[c], Csurfn[c], Csurfe[c], Csurfb[c], Csurft[c]};
        static const char letter[6] = {'s', 'w', 'n', 'e', 'b', 't'};
        int side = 0;
        while (side < 6 && neighbour[side] == 0) ++side;
        // A cell without any neighbour has no face to turn: nothing to report.
        if (side == 6) continue;
        // An outflow of 5 becomes an inflow of 0.05, and a zero flux stays zero. The neighbour
        // shares this face, so if it comes later in the loop it is tested with the new value.
        Fflux[face[side]] *= -0.01;
        if (report) {
            const int b = Cbedcell[c];
            logPrintf("WarningSC, Iter %d, [%d,%d], corrected direction of flow%c(%d)\n", Iter.load(), Bkooi[b],
                      Bkooj[b], letter[side], c);
        }
    }
}

}  // namespace

void supercriticalPressure() {
    for (int b = BedCellFirst; b <= BedCellLast; ++b) {
        const int bottom = Bcellb[b];
        // Skipping columns without a valid bottom cell also keeps n at 1 or more for the divisions
        // below.
        if (bottom <= 0 || bottom > NoCells) continue;
        int n = 0;
        double speeds = 0.0, halfDepth = 0.0, pres = 0.0, corr = 0.0;
        for (int c = bottom; c; c = Ccellt[c]) {
            ++n;
            speeds += speed(c);
            halfDepth += Ckdist[c];
            pres += Cpres[c];
            if (Cf) corr += Cf[c];
        }
        const double um = speeds / n, h = 2.0 * halfDepth;
        // For h = 0.4 the threshold is u_m^2 = 3.924, a speed of about 1.98. The negated test also
        // skips a column whose mean is NaN.
        if (!(um * um > 9.81 * h)) continue;
        const double meanPres = pres / n, meanCorr = corr / n;
        for (int c = bottom; c; c = Ccellt[c]) {
            Cpres[c] = meanPres;
            if (Cf) Cf[c] = meanCorr;
        }
    }
}

void correctCornerFlow(int innerIteration) {
    const double slope = Freal(136);
    if (slope > 1e-20) slopeLimit(slope);
    const int mode = Fint(203);
    // verticalLimit treats any mode other than 1 and 2 as 3, so the range has to be checked here.
    if (mode >= 1 && mode <= 3) verticalLimit(mode);
    if (Fint(550) == 1) outflowOnlyCells(innerIteration);
}

void clipPressure() {
    const int j = F317Table[1];
    if (j == 0) return;
    int c = 0;
    if (j >= 1 && j <= nj && zval && NoBlocks >= 1) {
        const int i = BlockTable[1].istart;
        if (i >= 0 && i <= ni + 1) {
            const double v = zval[i][j][0];
            // The cell number is stored as a double. It is checked before the cast because
            // converting NaN or a value too large for int is undefined.
            if (v >= 1.0 && v <= NoCells) c = static_cast<int>(v);
        }
    }
    if (c == 0) {
        if (!ReferenceNoted.exchange(true))
            logPrintf("Warning: F 317 names column j = %d, which holds no cell in block 1; "
                      "the pressure is not clipped\n", j);
        return;
    }
    // x is copied before the loop, so the threshold stays fixed. With x = 2000 the limit is 11810,
    // and a cell at 12000 drops to 2000, not to the limit.
    const double x = Cpres[c], limit = x + 9810.0;
    for (int k = CellFirst; k <= CellLast; ++k)
        if (Cpres[k] > limit) Cpres[k] = x;
}

void resetLimiterNotes() { ReferenceNoted = false; }
