// Counts and ranges of the unstructured grid.
//
// Cells, faces, points, bed cells and blocks are numbered from 1; a count is
// the highest number in use. The capacities are MaxCeller, MaxFlater and
// MaxPoints (F 65). The active ranges bound the loops of the current
// computation. NoBedCells, GridRegenerated and GridRenumber are in
// run_state.h, NoBlocks and the block table in records.h.
#pragma once

extern int NoCells;
extern int NoSurfaces;  // faces
extern int NoPoints;
extern int NoConnections;  // entries of ConnectingSurfaces

extern int CellFirst, CellLast;
extern int FaceFirst, FaceLast;
extern int BedCellFirst, BedCellLast;
