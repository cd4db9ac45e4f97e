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
    // Old-value copies of the fields are taken (and lent where a run has
    // none) so that the new cells take the old values.
    bool oldValues = true;
    // The coarse levels of F 152 > 0 are appended after the generation.
    bool coarseLevels = false;
    // checkFaceTables runs on the new grid (after metric, before BedMake).
    bool faceCheck = false;
    // CinvAp, where it is cleared, is cleared over CellFirst..CellLast
    // instead of 1..NoCells.
    bool clearActiveRange = false;
    // SurfaceUpdated is set to 1 at the end.
    bool marksSurfaceUpdated = true;
    // Called after each stage with its name: "generateGrid", "add2DBlocks",
    // "metric", "checkFaceTables", "BedMake", "faceFluxes" (the optional ones
    // only when they ran).
    void (*afterStage)(const char* stage) = nullptr;
};

// Copies Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon into their old-value
// arrays (those that exist), regenerates the grid (a failed generation ends
// the process with -4 after the generator's own messages), runs metric and
// BedMake, which carries those fields into the new cells (and in a steady
// run, whose copies are borrowed, CinvAp through a copy of the rebuild's own;
// otherwise CinvAp[1..NoCells] is set to 0), recomputes Fflux over
// FaceFirst..FaceLast, rebuilds the multigrid levels as asked and sets
// SurfaceUpdated to 1; the options above change these steps.
void rebuildGridUnderSurface(const GridRebuild& how = GridRebuild());
