// Folded plan cells of the structured grid: a column whose four corners no
// longer bound a cell, because two of its edges cross or its corners run the
// other way round than the block's (area at or below zero). The cell geometry
// would take such a column for a plausible volume and the flow would go on
// over a grid that overlaps itself, so the grid making refuses it, naming the
// grid point to move; the grid editor refuses a drag that would make one.
#pragma once

#include <string>
#include <vector>

struct BlockRecord;

// How a quadrilateral with corners (x[k], y[k]), k = 0..3 in their order
// round the cell, stands against the block's turning sense (+1 counter-
// clockwise, -1 clockwise).
enum class PlanCellShape { Sound, EdgesCross, TurnedOver };
PlanCellShape planCellShape(const double x[4], const double y[4], double blockSense);

// The turning sense of a block: the sign of the sum of its columns' signed
// areas (+1 when the sum is 0, a block of nothing but degenerate cells).
double blockSense(const BlockRecord& b);

// The corners of column (i, j) in their order round the cell: (i-1, j-1),
// (i, j-1), (i, j), (i-1, j).
void columnCorners(int i, int j, double x[4], double y[4]);

// A folded column, with the corner grid points that turn against the
// block's sense (at most two are kept, in the corner order above): between
// them lies the point that was put in the wrong place.
struct PlanFold {
    int block = 0;
    int i = 0, j = 0;                   // the column
    int points = 0;                     // corners named, 1 or 2
    int pointI[2] = {0, 0}, pointJ[2] = {0, 0};
    PlanCellShape shape = PlanCellShape::Sound;
};

// Whether column (i, j) of block b is folded; the fold found is stored.
bool columnFolded(int b, int i, int j, double sense, PlanFold& fold);

// The folded columns of the ordinary blocks (those the generators build
// cells for), leaving out the columns marked to get no cells: their number;
// the first is stored in first.
int findPlanFolds(PlanFold& first);

// The folded columns of block b as the grid making finds them (a block it
// builds no cells for has none), in the order i, then j.
std::vector<PlanFold> blockPlanFolds(int b);

// The grid points of block b as an edit of the grid editor may change them
// (x, y, the bed level and the top level with its copy above), kept so that
// an edit that would fold a cell can be taken back whole.
class BlockPointsKept {
public:
    explicit BlockPointsKept(int b);
    void restore() const;
    int block() const { return block_; }

private:
    int block_ = 0;
    int i0_ = 0, i1_ = -1, j0_ = 0, j1_ = -1;
    std::vector<double> values_;
};

// "grid point (i,j)" or "grid points (i,j) and (k,l)": the fold's corners.
std::string foldedPointsText(const PlanFold& fold);

// The grid making's check: with a folded column the log names it and its
// grid point, and the run ends with the input error of the grid (-4).
void refuseFoldedPlanCells();
