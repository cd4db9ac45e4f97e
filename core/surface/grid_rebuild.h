// The unstructured grid rebuilt under moved grid levels (water surface or
// bed), with what the flow needs of the new grid: old-value copies of the
// fields, geometry, bed cells, face fluxes and multigrid levels.
#pragma once

// What differs between the callers of the rebuild.
struct GridRebuild {
    // The previous-step copies go into the two-steps-back copies first (when
    // those exist).
    bool twoStepsBack = true;
    // The old-value copies cover cells 1..NoCells instead of the active range
    // CellFirst..CellLast.
    bool wholeGrid = false;
    // The grid comes from makeSlideBlock(1) instead of the generator; a
    // non-zero result ends the process with -1.
    bool slideBlock = false;
    // The multigrid levels are rebuilt when F 168 > 0 and the last block
    // record is of kind 0 (none appended yet) ...
    bool multigrid = true;
    // ... and, with this set, only when F 37 is 0.
    bool multigridOnlyF37Zero = false;
};

// Copies Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon into their old-value
// arrays (those that exist), regenerates the grid (a failed generation ends
// the process with -4 after the generator's own messages), runs metric and
// BedMake, sets CinvAp[1..NoCells] to 0 and recomputes Fflux over
// FaceFirst..FaceLast, rebuilds the multigrid levels as asked and sets
// SurfaceUpdated to 1.
void rebuildGridUnderSurface(const GridRebuild& how = GridRebuild());
