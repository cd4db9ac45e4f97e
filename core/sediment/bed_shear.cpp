// Bed shear per grid column and the bottom-cell turbulence at discharge faces.
// The shear is 300 k (k the turbulent energy, 300 = 1000 x 0.3 for the
// equilibrium layer), or the log-law or surface-slope shear of the column.
// A one-cell column has no face below its top cell: its slope shear is 0
// (the bed face would give the bank slope, not the surface slope).
#include "core/sediment/bed_shear.h"

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double ShearPerEnergy = 300.0;  // Pa per m2/s2 of turbulent energy
constexpr double Karman = 0.4;
constexpr double SlopeShearFactor = 19600.0;

bool isBedCell(int b) { return b >= 1 && b <= NoBedCells; }

// Calls f(c, side) for every face of the groups with the given inflow flag
// whose cell c is a bottom cell; side is the face's side code seen from c.
template <typename F>
void forEachGroupBottomFace(int inflow, F&& f) {
    if (!DischargeGroups || !Ccellb || !Fcell1 || !Ftype1) return;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (d.inflow != inflow) continue;
        const int faces = std::min(d.surfno, MaxGroupFaces);
        for (int q = 0; q < faces; ++q) {
            const int n = d.surflist[q];
            const int c = faceCell(n);
            if (!c || Ccellb[c] != 0) continue;
            f(c, Fcell1[n] > 0 ? Ftype1[n] : Ftype2[n]);
        }
    }
}

// The neighbour of c on the side opposite side code `side` (1 s .. 4 w), one
// or two steps in; the second step only where that cell exists.
int inwardCell(int c, int side, bool twoSteps) {
    auto step = [side](int x) {
        switch (side) {
        case 1: return Ccelln[x];
        case 2: return Ccellw[x];
        case 3: return Ccells[x];
        case 4: return Ccelle[x];
        default: return 0;
        }
    };
    int p = step(c);
    if (!isCell(p)) return 0;
    if (twoSteps && isCell(step(p))) p = step(p);
    return p;
}

// Calls f(i, j, c0, b) for the wet columns of block 1 that have a bed cell.
template <typename F>
void forEachWetColumnOfBlock1(F&& f) {
    if (NoBlocks < 1 || !pointbed) return;
    forEachBlockColumn(1, [&](int i, int j) {
        const int c0 = columnBottom(i, j);
        const int b = pointbed[i][j];
        if (c0 && isBedCell(b)) f(i, j, c0, b);
    });
}

// Log-law shear at the lowest cell; 0 where the roughness gives no log law.
double logLawShear(int c) {
    const double u = Cxvel[c], v = Cyvel[c], ks = Croughness[c];
    const double l = ks > 0.0 ? std::log(30.0 * Ckdist[c] / ks) : 0.0;
    if (l == 0.0) return 0.0;
    const double f = Karman / l;
    return 1000.0 * (u * u + v * v) * f * f;
}

// Shear of the water-surface slope: the inclination of the face below the
// top cell.
double slopeShear(int c0, int b) {
    const int top = topOf(c0);
    const int below = Ccellb[top];
    if (top == c0 || !isCell(below) || !isFace(Csurft[below])) return 0.0;
    const double fz = std::min(1.0, std::max(-1.0, Fvecz[Csurft[below]]));
    return SlopeShearFactor * Bdepth[b] * std::tan(std::acos(fz));
}

// Rule 1's factor of the grain roughness over the bed-form roughness.
double formFactor(int b) {
    const double delta = Bformheight[b];
    if (!(delta > 1e-10)) return 1.0;
    const double grain = Freal(398) * Bd90[b];
    const double forms = 1.1 * delta * (1.0 - std::exp(-25.0 * delta / (7.3 * Bdepth[b]))) + grain;
    return std::pow(std::min(1.0, grain / forms), 0.25);
}

// Rule 1: 300 k times the factor, then rescaled so that the factors of every
// line i average 1.
void formReducedShear() {
    const BlockRecord& r = BlockTable[1];
    for (int i = std::max(r.istart, 1); i <= r.iend && i <= ni; ++i) {
        double sum = 0.0;
        int n = 0;
        for (int j = std::max(r.jstart, 1); j <= r.jend && j <= nj; ++j) {
            const int c0 = columnBottom(i, j);
            const int b = pointbed[i][j];
            if (!c0 || !isBedCell(b)) continue;
            const double phi = formFactor(b);
            bedshear[i][j] = ShearPerEnergy * Ckinen[c0] * phi;
            sum += phi;
            ++n;
        }
        if (n == 0) continue;
        const double scale = n / (sum + 1e-20);
        for (int j = std::max(r.jstart, 1); j <= r.jend && j <= nj; ++j)
            if (columnBottom(i, j) && isBedCell(pointbed[i][j])) bedshear[i][j] *= scale;
    }
}

template <int Rule>
double ruleShear(int c0, int b) {
    const double k = ShearPerEnergy * Ckinen[c0];
    if constexpr (Rule == 2) return logLawShear(c0);
    if constexpr (Rule == 3) return slopeShear(c0, b);
    if constexpr (Rule == 4) return std::max(logLawShear(c0), k);
    if constexpr (Rule == 5) return std::sqrt(logLawShear(c0) * k);
    if constexpr (Rule == 6) return (logLawShear(c0) + slopeShear(c0, b) + k) * 0.33333;
    return 0.0;
}

template <int Rule>
void ruleColumns() {
    forEachWetColumnOfBlock1([](int i, int j, int c0, int b) { bedshear[i][j] = ruleShear<Rule>(c0, b); });
}

}  // namespace

void inflowFaceTurbulence() {
    const int option = Fint(320);
    if (option <= 0 || !Ckinen) return;
    const bool inflowTwo = option == 2 || option == 12;
    forEachGroupBottomFace(1, [inflowTwo](int q, int side) {
        const int p = inwardCell(q, side, inflowTwo);
        if (p) Ckinen[q] = Ckinen[p];
    });
    if (option < 20) return;
    const bool outflowTwo = option == 21;
    forEachGroupBottomFace(0, [outflowTwo](int q, int side) {
        const int p = inwardCell(q, side, outflowTwo);
        if (p) Ckinen[q] = std::min(Ckinen[q], Ckinen[p]);
    });
}

void bedShearReduction() {
    if (!bedshear || !Ckinen) return;
    switch (Fint(499)) {
    case 1:
        if (NoBlocks >= 1 && pointbed) formReducedShear();
        break;
    case 2: ruleColumns<2>(); break;
    case 3: ruleColumns<3>(); break;
    case 4: ruleColumns<4>(); break;
    case 5: ruleColumns<5>(); break;
    case 6: ruleColumns<6>(); break;
    default: break;
    }
}

void groupColumnShear() {
    const double added = Freal(512, 1), shallow = Freal(512, 2);
    if (!(added > 1e-20) || !Ckinen) return;
    forEachGroupBottomFace(0, [added, shallow](int q, int) {
        double depth = 0.0;
        int steps = 0;
        for (int c = q; isCell(c) && steps <= NoCells; c = Ccellt[c], ++steps) depth += 2.0 * Ckdist[c];
        if (shallow > depth) Ckinen[q] += added / ShearPerEnergy;
    });
}

void bedShear() {
    if (Fint(189, 1) <= 0 || !bedshear || !Ckinen || NoBlocks < 1) return;
    forEachBlockColumn(1, [](int i, int j) {
        const int c0 = columnBottom(i, j);
        double largest = 0.0;
        if (c0) {
            // Every cell counts with the lowest cell's height; the top cell is
            // never taken.
            const double half = Ckdist[c0], roughness = Croughness[c0];
            double height = 0.0;
            int steps = 0;
            for (int c = c0; isCell(Ccellt[c]) && steps < NoCells; c = Ccellt[c], ++steps) {
                largest = std::max(largest, Ckinen[c]);
                height += half;
                if (height > roughness) break;
                height += half;
            }
        }
        bedshear[i][j] = ShearPerEnergy * largest;
    });
}
