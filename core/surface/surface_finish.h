// Finishing a surface update: the level clean-up after a surface method
// (outflow levels, edge levels, smoothing, clamps) and the grid rebuilt under
// the new surface, plus the water volume of the active blocks.
//
// "Active blocks" are the block records 1..NoBlocks that are not derived and
// whose G 26 flag is 1. Grid point (i, j) of a block runs over istart-1..iend,
// jstart-1..jend; its level is zval[i][j][nk], the copy zval[i][j][nk+1] and
// the bed zval[i][j][1]. Every routine stays inside the structured arrays and
// inside the grid-point range of the block it works on.
#pragma once

// The finishing steps after the levels of a surface update have moved, in
// this order: outflow levels, edge levels (F 187), nested-block tops (F 238 3
// or 5), the F 381 clamp of block 1, F 425, F 154, F 371, F 379, the grid
// rebuild (F 37 0, F 166 1 or F 308 > 0), F 271, F 287, SurfaceUpdated and
// F 128, F 143, and the dep2 column of the surface time log.
void finishSurfaceUpdate();

// F 381: the levels (index nk only) of block 1's grid points clamped to the
// two F 381 values; a level above the second value becomes the larger of the
// two. Grid points outside the plan arrays are passed over.
void clampBlockOneLevels();

// Water volume (m3) above the bed of the active blocks: per column with cells,
// a quarter of the positive depths at its four corners times its bed area.
double waterVolume();

// Sets the two grid points of every open side of the reference group's
// columns to GlobZRef (level only, not the copy); F 353 10 and 11 add a
// transition over the nine grid lines upstream of the outflow edge, where the
// ten lines it reads lie inside the block (F 353 11 also needs the two x
// positions apart).
void setOutflowLevels();

// Edge levels by F 187 (levels and copies): 1 the four dry/wet copy rules,
// 2..99 the reference group's open sides at z with the n lines behind raised
// to at least z, 100 and 101 the blended outflow edge, -1 a minimum depth of
// 1.0001 F 94 at the open sides of inflow group 1. Only grid points inside the
// block are changed; a blend whose lines reach outside the block is skipped.
void extendEdgeLevels(double z);

// Smoothing of the levels of the active blocks by F 154 (variant, weight w).
// Variant 5 passes over dry and one-cell columns (they keep their level).
void smoothSurfaceLevels();

// Block 1: every level below the largest cross-section minimum level
// (Bminwaterlevel above -100) of its wet neighbouring columns is raised to it.
// Never lowers a level.
void raiseToSectionLevels();

// F 379: levels of shallow grid points next to columns of low near-bed
// turbulence are held at bed + 0.5 F 94. Never raises a level.
void limitDryLevels();

// F 425 1 and 2: the grid points of block 1 at the edge of dry columns get the
// mean of their wet-side neighbours, four passes.
void smoothDryEdges();
