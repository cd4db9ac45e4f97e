// Coupling of nested blocks through their interface faces: the parent grid's
// flow enters the nested boundary cells as an inflow condition (mass flux and
// the parent value) of the velocity, turbulence and sediment equations, and
// as a mass source per interface face in the pressure correction, whose
// outflows are scaled so that each nested block's interface inflow and outflow
// balance. The weights and parent fluxes persist between calls: equations 2, 3,
// 6 and the sediment fractions use those of the last velocity, pressure,
// k or constituent pass. Loops run over the interface entries only.
#include "core/flow/flow_sources.h"

#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double WaterDensity = 1000.0;  // m3/s to kg/s

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// An entry whose face, cell or source cells lie outside the grid is skipped;
// a source cell 0 is an empty slot.
bool usable(int l) {
    if (!isFace(InterfaceFace[l]) || !isCell(InterfaceCell[l])) return false;
    for (int i = 0; i < 4; ++i) {
        const int s = InterfaceSourceCells[l][i];
        if (s != 0 && !isCell(s)) return false;
    }
    return true;
}

// Volume flux of velocity (u, v, w) through face f, positive into the nested
// block: the area vector points from Fcell1 to Fcell2, and a nested cell
// that is Fcell1 has no Fcell2.
double inwardFlux(int f, double u, double v, double w) {
    const double q = u * Fax[f] + v * Fay[f] + w * Faz[f];
    return Fcell2[f] == 0 ? -q : q;
}

// Weights of the source cells by the projection of their velocity on their
// vector, the parent flux through the face, and the mass flux per source.
void parentWeights(int entries) {
    for (int l = 1; l <= entries; ++l) {
        if (!usable(l)) continue;
        const int* src = InterfaceSourceCells[l];
        double w[4], sum = 0.0;
        for (int i = 0; i < 4; ++i) {
            const int c = src[i];
            const double* v = InterfaceVectors[l][i];
            w[i] = c == 0 ? 0.0 : std::fabs(Cxvel[c] * v[0] + Cyvel[c] * v[1] + Czvel[c] * v[2]);
            sum += w[i];
        }
        double u = 0.0, v = 0.0, z = 0.0;
        for (int i = 0; i < 4; ++i) {
            w[i] /= sum + 1e-20;
            const int c = src[i];
            if (c == 0) continue;
            u += w[i] * Cxvel[c];
            v += w[i] * Cyvel[c];
            z += w[i] * Czvel[c];
        }
        const double q = inwardFlux(InterfaceFace[l], u, v, z);
        InterfaceFlux[l] = q;
        for (int i = 0; i < 4; ++i) InterfaceWeights[l][i] = q >= 0 ? WaterDensity * q * w[i] : 0.0;
    }
}

// Inflow into each nested cell: its central coefficient takes the mass flux,
// its source the mass flux times the parent value.
void addInflow(int entries, double* ap, double* source, const double* phi) {
    for (int l = 1; l <= entries; ++l) {
        if (!usable(l)) continue;
        const int c = InterfaceCell[l];
        const double* w = InterfaceWeights[l];
        const int* src = InterfaceSourceCells[l];
        double mass = 0.0, carried = 0.0;
        for (int i = 0; i < 4; ++i) {
            if (src[i] == 0) continue;
            mass += w[i];
            carried += w[i] * phi[src[i]];
        }
        ap[c] += mass;
        source[c] += carried;
    }
}

// Sediment: one fraction in the equation arrays, several in their own rows.
void addSedimentInflow(int entries) {
    if (Fint(37) <= 0 || !Cconc) return;
    if (nfractions == 1) {
        addInflow(entries, Cap, Csource, Cconc[1]);
        return;
    }
    // A constituent equation in a sediment run names no fraction row.
    const int n = Equation - 6;
    if (nfractions < 2 || n < 1 || n > nfractions || !Capm || !Csourcem) return;
    addInflow(entries, Capm[n], Csourcem[n], Cconc[n]);
}

// ---- pressure correction: the interface balance of each nested block

struct BlockSums {
    double in, out;
};

// One entry's flux F (parent, m3/s, into the block) against the nested
// cell's own flux p, by the block's option.
using BalanceRule = void (*)(double& F, double p, BlockSums& s);

void countAverage(double& F, double p, BlockSums& s) {
    F = 0.5 * F + 0.5 * p;
    if (F > 0) s.in += F;
    else s.out -= F;
}
void parentInflowRule(double& F, double p, BlockSums& s) {
    if (F > 0) s.in += F;
    else if (p < 0) F = p, s.out -= p;
    else countAverage(F, p, s);
}
void nestedOutflowRule(double& F, double p, BlockSums& s) {
    if (p < 0) F = p, s.out -= p;
    else if (F > 0) s.in += F;
    else countAverage(F, p, s);
}
void groupOutflowRule(double& F, double p, BlockSums& s) {
    if (!(p > 0)) return;
    F = 0.5 * F + 0.5 * p;
    if (F > 0) s.in += F;
}
void noRule(double&, double, BlockSums&) {}

constexpr BalanceRule BalanceRules[4] = {countAverage, parentInflowRule, nestedOutflowRule, groupOutflowRule};

bool nestedBlock(int b) { return b >= 1 && b <= NoBlocks && b < BlockTableSize && BlockTable[b].nested > 0; }

void balanceInterfaces(int entries) {
    // The rule and the starting sums of every nested block, once per call.
    BalanceRule rule[BlockTableSize];
    BlockSums sums[BlockTableSize];
    const int f280 = Fint(280);
    const double groupOutflow = 0.001 * GroupDischarge[1];
    for (int b = 0; b < BlockTableSize; ++b) {
        const int o = nestedBlock(b) && BlockTable[b].nested >= 2 ? f280 : 0;
        rule[b] = o >= 0 && o <= 3 ? BalanceRules[o] : noRule;
        sums[b] = {0.0, o == 3 ? groupOutflow : 0.0};
    }
    for (int l = 1; l <= entries; ++l) {
        const int b = InterfaceBlock[l];
        if (!usable(l) || !nestedBlock(b)) continue;
        const int c = InterfaceCell[l];
        const double p = inwardFlux(InterfaceFace[l], Cxvel[c], Cyvel[c], Czvel[c]);
        rule[b](InterfaceFlux[l], p, sums[b]);
    }
    double ratio[BlockTableSize];
    for (int b = 0; b < BlockTableSize; ++b) ratio[b] = sums[b].in / (sums[b].out + 1e-30);
    for (int l = 1; l <= entries; ++l) {
        const int b = InterfaceBlock[l];
        if (!usable(l) || !nestedBlock(b)) continue;
        double& F = InterfaceFlux[l];
        if (F < 0) F *= ratio[b];
        Csource[InterfaceCell[l]] += WaterDensity * F;
    }
}

}  // namespace

// Entry 0 is not used, so the list holds F 65 (4th) - 1 entries.
int interfaceEntryCount() {
    if (!InterfaceFace || !InterfaceCell || !InterfaceBlock || !InterfaceSourceCells || !InterfaceVectors ||
        !InterfaceWeights || !InterfaceFlux)
        return 0;
    return std::max(0, std::min(NoInterfaceFaces, Fint(65, 4) - 1));
}

void nestedInterfaceCoupling() {
    if (Fint(126) > 0 || NoInterfaceFaces <= 0) return;
    const int entries = interfaceEntryCount();
    if (entries < 1 || !Cap || !Csource || !Cxvel || !Cyvel || !Czvel || !Fax || !Fcell2) return;
    const int eq = Equation;
    if (eq == 1 || eq == 4 || eq == 5 || eq == 8) parentWeights(entries);
    const double* phi = nullptr;
    switch (eq) {
    case 1: phi = Cxvel; break;
    case 2: phi = Cyvel; break;
    case 3: phi = Czvel; break;
    case 4: balanceInterfaces(entries); return;
    case 5: phi = Ckinen; break;
    case 6: phi = Cepsilon; break;
    default:
        if (eq >= 7) addSedimentInflow(entries);
        return;
    }
    if (phi) addInflow(entries, Cap, Csource, phi);
}
