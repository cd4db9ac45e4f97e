// Minimum water levels of the cross-sections of block 1 (F 371).
//
// Each F 371 option gives the bed cells of block 1 a minimum water level,
// Bminwaterlevel, below which the finishing surface update does not let the
// surface fall (-1000 not set, -100 removed from a path). Block 1 is taken
// as a channel whose i direction runs downstream; a grid line is a
// cross-section.
#pragma once

// Bed cells of the main flow path of options 48-65, in path order, ended by
// the first 0; the views draw the path from it.
constexpr int SurfaceListSize = 10000;
extern int SurfaceList[SurfaceListSize];

// The dispatcher: minimum depth f of the option, clearing of the level
// fields, the rule of the option, then the follow-up steps of a path
// (F 407 1, F 351 2). The result is not used.
int crossSectionLevels();

// Minimum depth f of F 371 option `option` (d1, d2 from F 94).
double sectionMinimumDepth(int option);

// Options 7 and 8: each run of wet columns of a grid line gets its mean level
// lowered to the depth at which its Froude number would equal FroudeSplit.
int sectionLevels();

// Option 9: per cell row, the level at which the section Froude number equals
// FroudeSplit (within 0.01); grid points it does not reach keep their level.
int froudeSectionLevels();

// A per-grid-line critical level over the lowest bed (not selected by any
// option).
void criticalLineLevels();

// Options 48-65: raises the bed cells around column (row, col) to at least
// base + 0.8 f (four neighbours; F 423 > 1 the four diagonals as well).
void spreadSectionLevel(int row, int col, double base, double f);

// After a path (F 407 1): columns of a supercritical run across the path get
// Fr^0.4 times twice the depth over their bed.
void supercriticalSectionLevels();

// After a path (F 351 1st 2): Bsurfaceestimate of the path cells = depth
// minus the column height.
void sectionLevelsToCells(int depth);

// Forgets the once-per-run warnings (a new case).
void resetSectionLevelNotes();
