// Counts and ranges of the unstructured grid.
//
// Cells, faces, points, bed cells and blocks are numbered from 1; a count is
// the highest number in use. The capacities are MaxCeller, MaxFlater and
// MaxPoints (F 65). The active ranges bound the loops of the current
// computation. NoBedCells, GridRegenerated and GridRenumber are in
// run_state.h, NoBlocks and the block table in records.h.
#pragma once

#include <cstdio>

#include "core/model/records.h"

extern int NoCells;
extern int NoSurfaces;  // faces
extern int NoPoints;
extern int NoConnections;  // entries of ConnectingSurfaces

extern int CellFirst, CellLast;
extern int FaceFirst, FaceLast;
extern int BedCellFirst, BedCellLast;

// The cell being built, filled by a generator before each makeCell /
// makeCellIndexed call. Corners 1..8 (1..4 at the bottom over the grid points
// (i-1, j-1), (i, j-1), (i, j), (i-1, j); 5..8 above them), sides by code
// 1 south, 2 east, 3 north, 4 west, 5 bottom, 6 top. Element 0 is unused.
struct NewCellRecord {
    double x[9], y[9], z[9];
    int cell[7];  // neighbour across each side, 0 = none
    int face[7];  // face of an already built neighbour to share, 0 = make a new one
};
extern NewCellRecord NewCell;

// Grid point (ia, ja) of block blocka is joined with grid point (ib, jb) of
// block blockb. Records 0 .. NoBlockConnections - 1 (run_state.h).
struct BlockConnectionRecord {
    int ia, ib, ja, jb, blocka, blockb;
};
constexpr int MaxBlockConnections = 200;
extern BlockConnectionRecord BlockConnections[MaxBlockConnections];

// Kept by the grid generators and readers (also reset by resetGridModel):
// the largest water depth met so far (or F 209) and the deepest nesting level;
// the counts of the grid as generated or read, which the grid files save
// (without the depth-averaged layer added after them); the wall-clock start
// of the current generation and the time spent generating; the number of the
// refined block appended for F 130 (0 none).
extern double MaxDepth;
extern int MaxNested;
extern int NoCellsGenerated, NoSurfacesGenerated, NoBlocksGenerated;
extern int NoBlockConnectionsGenerated, NoConnectionsGenerated;
extern double GridTimeStart, GridTimeTotal;
extern int RefinedBlock;
// Layout type of the grid file "unstruc" last read (its first header number
// when 1..10, else 0); 0 when no grid file was read.
extern int UnstrucType;

// Clears the counts, the ranges, the building record and the block connections.
void resetGridModel();

// The saved form of a block record in the grid files: one line of the 17
// saved integers and 2 doubles ("%d ... %lf %lf\n"). bedstart, bedend,
// derived, active, shown and slide are not part of it.
void writeBlockLine(std::FILE* f, const BlockRecord& b);
// Reads one saved line into the saved fields of b (the other fields keep
// their values). Returns the number of values converted (19 for a whole line),
// or EOF.
int readBlockLine(std::FILE* f, BlockRecord& b);

// Whether a block's columns and grid points fit the structured arrays of G 1:
// 0 when 1 <= jstart and jend < nj and 1 <= istart and iend < ni; -54 when
// the j range does not fit, -55 when the i range does not (the j range is
// tested first).
int checkBlockBounds(const BlockRecord& b);

// Whether a block's bed is a stretch of the structured grid that the bed
// accounts sum over: an ordinary block (kind 0, not a coarse level, not the
// slide body) whose columns fit the structured arrays. The depth-averaged
// layer (kind 1) is not: it holds no columns of its own.
bool bedAccountBlock(const BlockRecord& b);
