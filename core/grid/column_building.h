// Building blocks shared by the vertical algorithms of the grid generator.
//
// A generator works block by block (blocks for which generatedBlock holds),
// inside a block column by column, j outer and i inner, and builds the cells
// of a column from the lowest upward. Column (i, j) has the corners
// 1 (i-1, j-1), 2 (i, j-1), 3 (i, j), 4 (i-1, j) at the bottom and 5..8 above
// them. Per grid point nolevelsij holds its number of levels, per column
// activeij its number of cells and MGcell[i][j][k] the cell at level k (the
// cell spanning grid levels k-1 to k). The cells of one column have
// consecutive numbers from the lowest upward.
#pragma once

struct BlockRecord;

// The largest water depth zval[nk] - zval[1] over the grid points of the
// ordinary blocks, found at the start of the current generation.
extern double PassDepth;

// Whether a generator builds cells for the block: not a depth-averaged layer
// (kind 1) and not a coarse-level copy (derived not 0), whose index ranges
// are not its own.
bool generatedBlock(const BlockRecord& b);

// Level count of a grid point of water depth d: 1 below `dry`, 2 below
// `shallow`, else the larger of `least` and
// trunc(pow(d / reference, exponent) (nk - 2)) + 2; never more than nk (a
// reference below the depth would otherwise ask for levels that do not exist).
int depthCountRule(double d, double dry, double shallow, double reference, double exponent, int least = 2);

// Cells of column (i, j): the largest level count of its four corners minus one.
int columnCount(int i, int j);

// Cells that column (i, j) loses for its steepness: with dmax, dmin the
// largest and smallest corner depths and L a plan length of the column,
// e = dmax - dmin - L; when e > 0, dmax > 0 and the deepest corner's level
// count n_deep > 0, trunc(n_deep e / dmax), at most the difference between the
// largest and smallest corner counts. A tie for the deepest corner goes to the
// first of (i, j), (i-1, j), (i, j-1), (i-1, j-1).
int steepnessReduction(int i, int j, double L);

// A corner level between the corner's bed zb and surface zs at the fraction r
// from the top: zb r + (1 - r) zs, r above 0.99999 taken as 1 and below 1e-10
// as 0. A bed above the surface gives the surface.
double levelFraction(double zb, double zs, double r);

// Numbers the activeij[i][j] cells of column (i, j) after `last`, top-aligned:
// MGcell[i][j][k] for k = nk - n + 1 .. nk, zval[i][j][0] the lowest (0 for a
// column without cells). A count above nk - 1 is lowered to it (a column has
// no more layers than levels). Returns the last number given.
int numberTopAligned(int i, int j, int last);

// The neighbours at the same level k of the cell of column (i, j) in block b,
// by side code into cell[1..6]: south, east, north, west from MGcell of the
// neighbour columns (0 across the block's outer edge), below and above.
void sameLevelNeighbours(const BlockRecord& b, int i, int j, int k, int cell[7]);

// The neighbour across one side of the cell at position p (1 the column's
// lowest) of a column of n cells whose neighbour column has ns cells (0 when
// the side lies on the block's outer edge): none when ns is 0; when the counts
// differ the lowest cell takes the neighbour column's lowest cell and, when
// this column has more cells, the cells at p = 2 .. n - ns + 1 get none; every
// other cell takes its same-level neighbour.
int bottomFollowingRule(int p, int n, int ns, int neighbourLowest, int sameLevel);

// NewCell for the cell of column (i, j) between the grid levels kb and kt of
// its corner points: plan coordinates of the corners, levels from zval;
// neighbours and faces cleared.
void stageColumnCell(int i, int j, int kb, int kt);

// The faces NewCell shares with cells already built, from NewCell.cell: the
// west neighbour's east face unless i is the block's first column, the south
// neighbour's north face unless j is its first row, and the lower cell's top
// face unless the cell is the column's lowest.
void stageSharedFaces(const BlockRecord& b, int i, int j, bool lowest);

// Builds the staged cell c of column (i, j) at level k of block b with
// makeCellIndexed (indexed) or makeCell, then gives each corner point it made
// anew the point that a cell of the block built before already has at the
// same grid point and level (same position), and drops the copy. makeCell
// and makeCellIndexed reach earlier points only through shared faces (and
// the diagonal rule of makeCellIndexed), which misses corners shared across
// a step in the cell counts; without this a grid point would carry two
// points there and cells would disagree with their faces on their corners.
// The block's cells must be numbered in the order they are built, from
// b.cellstart, with MGcell holding them.
void buildCell(const BlockRecord& b, int c, int i, int j, int k, bool indexed);

// The capacities a generation works with: the F 65 values, or less when the
// arrays were allocated for smaller ones. Taken at the start of a generation.
void refreshCapacityLimits();
int cellCapacity();
int faceCapacity();
int pointCapacity();

// After every cell: whether a count has reached its capacity minus one.
bool capacityReached();

// Ends a generation that reached the capacities: writes the grid point files
// and control.new and logs the overflow report (when the log opens; else only
// the status text). Returns minus the largest of NoCells, NoSurfaces and
// NoPoints.
int capacityOverflow();
