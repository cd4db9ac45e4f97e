// The free-surface update of the flow loops: moves the water surface by the
// method F 36 chooses and has the grid rebuilt under it.
#pragma once

// One surface update.
void surface();

// What the solved column field Cf holds for the level update.
enum class LevelField {
    Changes,  // a change of each column's level
    Levels,   // the new levels themselves (the block solver's F 36 9 equation)
};

// Moves every grid-point level of the active blocks (not derived, G 26 flag
// 1) by the solved level field Cf: the mean change of the four columns
// around each point relaxed by G 6 (4th), or, for a field of levels, the
// F 466 blend of the old level and the mean solved level (skipped when the
// field has settled), with the F 346 damping of falling levels, the F 369
// plausibility check and the F 381 clamp of block 1. Surfaces field 4 keeps
// the change of each point.
void surfaceUpdate(LevelField field);

// The same with the field the F 36 method solves in the block solver: levels
// for F 36 9, changes for every other method.
void surfaceUpdate();

// Surface pressure (Pa) of discharge group g (1..9): the median-like value of
// the pressures of the top cells of its faces (at most 49 are looked at);
// 0 when the group has no top cell.
double groupSurfacePressure(int g);

// The backwater levels the weir factors need (F 343 30 with F 36 4, or
// F 477), then WeirFactor (F 343 30 with F 36 4) and WeirSlopeFactor (F 477
// 1-3) from the group surface pressures. False when F 477 1 finds the
// backwater drop too small against them: the update then changes nothing.
bool setWeirFactors();

// Three times the mean absolute pressure-correction residual of the cells.
double meanPressureCorrection();

// Shifts the pressure of every nested block by the mean difference between
// its cells and their parent cells.
void blockPressureOffsets();

// Surface pressures of discharge groups 1 and 2 at the last update (Pa).
extern double GroupPressure1, GroupPressure2;

// The pressure-correction threshold that F 427 5 hands to the F 36 4 level
// equation (meanPressureCorrection at the start of the update).
extern double PressureCorrectionThreshold;

// Wall-clock time (OpenMP timer) at the start of the last surface update,
// taken with the F 1 letter P; the surface solvers time themselves from it.
extern double SurfaceWallStart;

// Forgets the once-per-run warnings of the surface update (a new case).
void resetSurfaceNotes();
