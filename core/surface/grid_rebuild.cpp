#include "core/surface/grid_rebuild.h"

#include <algorithm>

#include "core/flow/face_fluxes.h"
#include "core/grid/added_blocks.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/linsolve/multigrid.h"
#include "core/model/case_params.h"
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
}

}  // namespace

void rebuildGridUnderSurface(const GridRebuild& how) {
    keepOldValues(how);

    if (how.slideBlock) {
        const int result = makeSlideBlock(1);
        if (result != 0) fatalLog(-1, "Error: the grid with the slide block could not be rebuilt, code %d\n", result);
    } else {
        generateGrid();
    }
    metric();
    BedMake();

    if (CinvAp)
        for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 0.0;
    faceFluxes(FaceFirst, FaceLast);

    const bool lastIsGridBlock = NoBlocks >= 0 && NoBlocks < BlockTableSize && BlockTable[NoBlocks].kind == 0;
    if (how.multigrid && Fint(168) > 0 && lastIsGridBlock && (!how.multigridOnlyF37Zero || Fint(37) == 0))
        buildMultigridLevels();

    SurfaceUpdated = 1;
}
