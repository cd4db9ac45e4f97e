#include "core/surface/grid_rebuild.h"

#include <algorithm>
#include <vector>

#include "core/grid/added_blocks.h"
#include "core/grid/bed_cells.h"
#include "core/grid/grid_checks.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/linsolve/multigrid.h"
#include "core/model/case_params.h"
#include "core/model/flow_services.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

namespace {

void copyField(const double* from, double* to, int first, int last) {
    if (!from || !to) return;
    for (int c = first; c <= last; ++c) to[c] = from[c];
}

// The generator numbers the cells afresh, and a column may gain or lose cells
// with its depth. BedMake carries the fields into the new cells, and renews
// the discharge faces, only from the old-value copies, which a steady run
// does not have: every cell would keep the values of the cell that had its
// number before, and the groups the faces they had before. A steady run
// borrows copies of its own for the rebuild; outside it the run has none, as
// before.
struct LentCopies {
    std::vector<double> values;         // the six flow fields, one after the other
    std::vector<double> concentrations;  // fractions 0..nfractions
    std::vector<double*> rows;
    double** lent[6] = {};
    bool concentrationsLent = false;
    // A steady run's momentum weights 1 / a_P of the face fluxes' pressure
    // term go through the rebuild in a copy of their own. A transient run
    // starts each step's weights afresh and keeps them cleared, and the old
    // copy of a sediment run belongs to its time loop.
    std::vector<double> weights;
    double* ownWeights = nullptr;  // the run's own CinvAp_old, put back after
    bool weightsLent = false;
};
LentCopies Lent;

void lendOldCopies() {
    double** fields[6] = {&Cxvel_old, &Cyvel_old, &Czvel_old, &Pres_old, &Ckinen_old, &Cepsilon_old};
    const std::size_t n = static_cast<std::size_t>(std::max(MaxCeller, 0)) + UnstructuredSlack;
    for (int k = 0; k < 6; ++k) {
        Lent.lent[k] = nullptr;
        if (*fields[k]) continue;
        if (Lent.values.size() < 6 * n) Lent.values.resize(6 * n);
        *fields[k] = Lent.values.data() + k * n;
        Lent.lent[k] = fields[k];
    }
    Lent.concentrationsLent = false;
    if (Cconc && !Cconc_old && nfractions >= 0) {
        const std::size_t rows = static_cast<std::size_t>(nfractions) + 1;
        if (Lent.concentrations.size() < rows * n) Lent.concentrations.resize(rows * n);
        Lent.rows.resize(rows);
        for (std::size_t f = 0; f < rows; ++f) Lent.rows[f] = Lent.concentrations.data() + f * n;
        Cconc_old = Lent.rows.data();
        Lent.concentrationsLent = true;
    }
}

// CinvAp into a lent CinvAp_old, so that BedMake carries the weights into the
// renumbered cells with the flow fields.
void lendWeights(const GridRebuild& how) {
    Lent.weightsLent = false;
    if (!CinvAp || !Lent.lent[0]) return;
    const int first = how.wholeGrid ? 1 : std::max(CellFirst, 1);
    const int last = how.wholeGrid ? NoCells : std::min(CellLast, NoCells);
    const std::size_t n = static_cast<std::size_t>(std::max(MaxCeller, 0)) + UnstructuredSlack;
    if (Lent.weights.size() < n) Lent.weights.resize(n);
    std::fill(Lent.weights.begin(), Lent.weights.end(), 0.0);
    Lent.ownWeights = CinvAp_old;
    CinvAp_old = Lent.weights.data();
    copyField(CinvAp, CinvAp_old, first, std::min(last, static_cast<int>(n) - 1));
    Lent.weightsLent = true;
}

void takeBackOldCopies() {
    if (Lent.weightsLent) CinvAp_old = Lent.ownWeights;
    Lent.weightsLent = false;
    Lent.ownWeights = nullptr;
    for (double**& a : Lent.lent) {
        if (a) *a = nullptr;
        a = nullptr;
    }
    if (Lent.concentrationsLent) Cconc_old = nullptr;
    Lent.concentrationsLent = false;
}

// The fields of the grid about to be replaced, kept for the time derivative.
void keepOldValues(const GridRebuild& how) {
    const int first = how.wholeGrid ? 1 : std::max(CellFirst, 1);
    const int last = how.wholeGrid ? NoCells : std::min(CellLast, NoCells);
    if (how.twoStepsBack && Cxvel_old2) {
        copyField(Cxvel_old, Cxvel_old2, first, last);
        copyField(Cyvel_old, Cyvel_old2, first, last);
        copyField(Czvel_old, Czvel_old2, first, last);
    }
    if (!Cxvel_old) return;
    copyField(Cxvel, Cxvel_old, first, last);
    copyField(Cyvel, Cyvel_old, first, last);
    copyField(Czvel, Czvel_old, first, last);
    copyField(Cpres, Pres_old, first, last);
    copyField(Ckinen, Ckinen_old, first, last);
    copyField(Cepsilon, Cepsilon_old, first, last);
    if (Lent.concentrationsLent)
        for (int f = 0; f <= nfractions; ++f) copyField(Cconc[f], Cconc_old[f], first, last);
}

}  // namespace

void rebuildGridUnderSurface(const GridRebuild& how) {
    auto done = [&how](const char* stage) {
        if (how.afterStage) how.afterStage(stage);
    };
    if (how.oldValues) {
        lendOldCopies();
        keepOldValues(how);
        lendWeights(how);
    }

    if (how.slideBlock) {
        const int result = makeSlideBlock(1);
        if (result != 0) fatalLog(-1, "Error: the grid with the slide block could not be rebuilt, code %d\n", result);
    } else {
        generateGrid();
    }
    done("generateGrid");
    if (how.coarseLevels && Fint(152) > 0) {
        add2DBlocks();
        done("add2DBlocks");
    }
    metric();
    done("metric");
    if (how.faceCheck) {
        checkFaceTables();
        done("checkFaceTables");
    }
    // BedMake carries the fields into the new cells only after a generation.
    const bool regenerated = GridRegenerated == 1;
    BedMake();
    done("BedMake");
    const bool weightsCarried =
        how.oldValues && Lent.weightsLent && regenerated && GridRegenerated == 0 && Bnocells && Cconc;
    if (how.oldValues) takeBackOldCopies();

    // The face fluxes below and the first momentum coefficients after the
    // rebuild take the pressure term of the converged flow with the carried
    // weights: cleared, the fluxes lose it and every update kicks a flow
    // that has stopped changing (a thousandfold rise of all six residuals on
    // a steady reach, with the surface not moved at all). Where the weights
    // were not carried they are cleared as before.
    if (CinvAp && !weightsCarried) {
        const int first = how.clearActiveRange ? std::max(CellFirst, 1) : 1;
        const int last = how.clearActiveRange ? std::min(CellLast, NoCells) : NoCells;
        for (int c = first; c <= last; ++c) CinvAp[c] = 0.0;
    }
    computeFaceFluxes(FaceFirst, FaceLast);
    done("faceFluxes");

    const bool lastIsGridBlock = NoBlocks >= 0 && NoBlocks < BlockTableSize && BlockTable[NoBlocks].kind == 0;
    if (how.multigrid && Fint(168) > 0 && lastIsGridBlock && (!how.multigridOnlyF37Zero || Fint(37) == 0))
        buildMultigridLevels();

    if (how.marksSurfaceUpdated) SurfaceUpdated = 1;
}
