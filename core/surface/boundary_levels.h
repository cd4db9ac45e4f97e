// Boundary levels and level limiters of the top-cell surface algorithm: after
// its column loop the surface of a block is corrected at single grid points,
// in four stages run by surface_tfs in this order: series levels at the
// discharge groups, friction-slope extrapolation at the boundaries (F 353),
// the limiters (cross-section log, energyLevels by F 178 / F 361), and after
// the F 154 smoothing a minimum outflow depth. Only zval[i][j][nk] of grid
// points of the block changes.
//
// A rule is applied at a grid point only where every grid point it reads is a
// grid point of the block (istart-1..iend, jstart-1..jend); columns outside
// the block count as dry for the limiters. Otherwise the point keeps its level.
#pragma once

// The two boundary grid points of the side of a discharge-group face: the
// face's cell is Fcell1 with side code Ftype1, or Fcell2 with Ftype2 when
// Fcell1 is none; its column (i, j) comes from the bed cell's Bkooi/Bkooj.
struct FaceBoundary {
    int cell;        // the face's cell
    int side;        // 1 south, 2 east, 3 north, 4 west
    int i[2], j[2];  // the two grid points
};

// False for a face without a cell, a bed cell or a side code 1..4, or whose
// points lie outside the plan arrays.
bool faceBoundaryPoints(int f, FaceBoundary& out);

// The downstream (g) and upstream (h) levels of the level series at the
// simulated time; -1 (not given) when the series stage does not run.
struct SeriesLevels {
    double downstream = -1.0;
    double upstream = -1.0;
};

// Series stage: with a level series and a water block, g goes to the first
// outflow group with faces, h to every inflow group, at the boundary points
// of their faces whose cell is the lowest of its column; a level of 0 or
// below is not applied. F 439 chooses the levels. Logs "In surface_tfs-2"
// with F 521 1.
SeriesLevels applySeriesLevels(int block);

// Extrapolation stage by F 353 (1..6) from the levels inside the block and
// the friction slope of the boundary cells; reads the series levels.
void extrapolateBoundaryLevels(int block, const SeriesLevels& series);

// Limiter stage: "In surface_tfs-3" with F 521 1, the cross-section
// discharge log (F 1 J, every 100 iterations, block 1 one column wide), then
// energyLevels when F 178 > 0 or F 361 (1st) > 0.
void limitLevels(int block);

// The limiters of F 178 (1..7) and then F 361 (1st) 1 over the block's grid
// points.
void energyLevels(int block);

// Depth stage: the boundary points of the first outflow group with faces
// (faces of lowest cells) raised to at least bed + F 403 (2nd). Never lowers.
void keepOutflowDepth(int block);
