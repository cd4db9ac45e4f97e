// Grids for the grid tests, built the way the generators build them: through
// makeCell, blocks in order, j outer and i inner, the cells of a column
// bottom-up, faces shared with the west, south and lower cells built before;
// blocks joined by connectNeighbour; bed cells block by block, i outer and j
// inner. Plus the invariant oracle of a generated grid.
#pragma once

#include <string>
#include <vector>

struct ColumnGridSpec {
    std::vector<int> nx = {4};  // columns along x of each block; blocks follow each other along x
    int ny = 3;                 // columns along y
    int nz = 2;                 // cells per column
    double dx = 1.0, dy = 1.0, dz = 0.5;
    double shear = 0.0;         // x shift per metre of y (parallelogram blocks)
    bool join = true;           // join the blocks with connectNeighbour
    bool sideIndex = false;     // join through the free-side index
};

// Sets G 1, allocates the structured and unstructured arrays and clears the
// grid model. Needs a case folder as working directory.
void allocateGridArrays(int gridNi, int gridNj, int gridNk);

// Builds the grid of the spec (allocating as above).
void buildColumnGrid(const ColumnGridSpec& spec);

// Structured index of column ix (0-based) of block b (1-based): blocks are one
// grid line apart, block 1 starts at i = 2; rows start at j = 2.
int columnI(const ColumnGridSpec& spec, int block, int ix);
inline int columnJ(int iy) { return iy + 2; }
// The cell of block b, column (ix, iy) (0-based), level iz (0 at the bed).
int columnCell(const ColumnGridSpec& spec, int block, int ix, int iy, int iz);

// Fills NewCell for a cell over the plan rectangle x0..x1, y0..y1 from zb to
// zt, with no neighbours and no shared faces.
void stageBox(double x0, double y0, double x1, double y1, double zb, double zt);

// Area vectors, side codes and the far cells of the faces, as the geometry
// pass leaves them (enough for the checks).
void setFaceTables();

// The invariant oracle: checkGrid reports nothing, and the outward area
// vectors of the six faces of every cell of the range sum to zero.
void expectGridInvariants();
// Its second half alone: the face area vectors of every cell close.
void expectFacesClose();

// Lines appended to the log since `from` characters.
std::vector<std::string> logLinesSince(std::size_t from);
std::size_t logSize();
