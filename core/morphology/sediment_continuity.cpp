#include "core/morphology/sediment_continuity.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>

// Every sum runs serially in a fixed order (cells or bed cells, then layers,
// then fractions), so the printed balance does not depend on the thread count.

namespace {

int fractions() { return std::min(nfractions, MaxSedimentFractions); }

// kg of sediment per m3 of concentration volume.
double sedimentDensity() { return 1000 * Freal(11); }

int firstCell() { return std::max(CellFirst, 1); }
int lastCell() { return std::min(CellLast, NoCells); }
int firstBedCell() { return std::max(BedCellFirst, 1); }
int lastBedCell() { return std::min(BedCellLast, NoBedCells); }

double solidFraction(int l, int b) { return Bsolidfraction ? Bsolidfraction[l][b] : Freal(26); }

// Mass of each fraction in the bed layers over the bed range (kg): layers 0
// and 1 at the deposit's solid fraction for the two-layer model, every layer
// of the stack at its own solid fraction for the layer model.
void bedLayerMass(double* mass) {
    const int nf = fractions();
    std::fill(mass + 1, mass + nf + 1, 0.0);
    if (!BSedDistrib || !Barea) return;
    const double rho = sedimentDensity();
    const bool layerModel = Fint(37) == 3;
    // Layer 1 exists only when the case allocated it (F 134 at least 1).
    const int secondLayer = Fint(134) >= 1 ? 1 : 0;
    for (int b = firstBedCell(); b <= lastBedCell(); ++b) {
        const double area = Barea[b];
        if (layerModel) {
            for (int l = 0; l <= BlayerTop[b]; ++l) {
                const double solid = area * BSedDistrib[l][0][b] * solidFraction(l, b) * rho;
                for (int k = 1; k <= nf; ++k) mass[k] += solid * BSedDistrib[l][k][b];
            }
        } else {
            const double scale = area * Freal(26) * rho;
            for (int l = 0; l <= secondLayer; ++l) {
                const double t = BSedDistrib[l][0][b];
                for (int k = 1; k <= nf; ++k) mass[k] += t * BSedDistrib[l][k][b] * scale;
            }
        }
    }
}

}  // namespace

void takeInitialSuspendedMass() {
    const int nf = fractions();
    const double rho = sedimentDensity();
    std::fill(InitialSuspendedMass + 1, InitialSuspendedMass + nf + 1, 0.0);
    for (int c = firstCell(); c <= lastCell(); ++c)
        for (int k = 1; k <= nf; ++k) InitialSuspendedMass[k] += Cconc[k][c] * Cvol[c] * rho;
}

void takeInitialBedLayerMass() {
    if (Fint(37) >= 1 && Fint(37) <= 3) bedLayerMass(InitialBedLayerMass);
}

void addLayersToDefect() {
    if (!Bdefect || !BSedDistrib) return;
    for (int b = firstBedCell(); b <= lastBedCell(); ++b)
        for (int l = 0; l <= BlayerTop[b]; ++l) Bdefect[b] += BSedDistrib[l][0][b];
}

void groupDischargesAndOutflow() {
    if (TimeiFlag && NoTimeiSteps >= 1 && TimeiQ) {
        const TimeiPosition at = timeiPosition(stimet);
        for (int g = 1; g < NoDischargeGroups; ++g)
            if (g <= 2 || DischargeGroups[g].surfno > 0)
                GroupDischarge[g] = (at.w * TimeiQ[at.before][g] + (1 - at.w) * TimeiQ[at.after][g]) * 1000;
    } else {
        for (int g = 1; g < NoDischargeGroups; ++g) GroupDischarge[g] = DischargeGroups[g].discharge;
    }
    const int nf = fractions();
    const double perStep = Freal(17) * Freal(11);
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || group.inflow != 0) continue;
        const double q = GroupDischarge[g] / (group.area + 1e-30);
        for (int n = 0; n < group.surfno; ++n) {
            const int f = group.surflist[n];
            const int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
            const double flux = Fareas[f] * q * perStep;
            for (int k = 1; k <= nf; ++k) {
                const double m = Cconc[k][c] * flux;
                SedOutflowMass += m;
                FractionOutflowMass[k] += m;
            }
        }
    }
}

void addFractionBedChange() {
    if (!Bbedchange || NoBlocks < 1) return;
    const int nf = fractions();
    const double scale = Freal(26) * 1000;
    const BlockRecord& block = BlockTable[1];
    for (int b = std::max(block.bedstart, 1); b <= std::min(block.bedend, NoBedCells); ++b)
        for (int k = 1; k <= nf; ++k) FractionBedChange[k] += Bbedchange[k][b] * Barea[b] * scale;
}
