// Building hexahedral cells one at a time and joining the cells of blocks.
//
// The generators fill NewCell (core/model/grid.h) and call makeCell or
// makeCellIndexed once per cell; faces and points already made by earlier
// neighbours are shared through NewCell.face. Side codes: 1 south, 2 east,
// 3 north, 4 west, 5 bottom, 6 top. A face stores its corners in a fixed slot
// order of its cell's corners:
//   south 1 5 6 2, east 2 3 7 6, north 4 8 7 3, west 1 4 8 5,
//   bottom 1 2 3 4, top 5 6 7 8.
#pragma once

// Builds cell c from NewCell: six faces (new ones numbered from NoSurfaces + 1)
// and eight corner points (new ones from NoPoints + 1). Returns 0.
int makeCell(int c);

// The same for the cell of column (i, j) at level k, sharing corner points
// with the cells of the neighbour columns found in MGcell. Returns 0.
int makeCellIndexed(int c, int i, int j, int k);

// Side A (xa, ya)-(xb, yb) against side B (xc, yc)-(xd, yd) in plan, within
// F 191: 1 when the ends meet in order, 2 when they meet crosswise, else 0.
int sidesCoincide(double xa, double xb, double xc, double xd, double ya, double yb, double yc, double yd);

// Joins top cell c, whose side `side` (1..4) runs from point pa to point pb,
// with the first free matching side of another top cell, level by level down
// both columns. Returns 1 on a join, 0 when nothing matches (nothing changes),
// -47 when ConnectingSurfaces is full.
int connectNeighbour(int pa, int pb, int c, int side);

// Joins each top cell of first..last, on every lateral side it has no
// neighbour on (south, east, north, west in turn), with the matching free side
// of another top cell of the active range CellFirst..CellLast, through the
// free-side index. The joins of a generation across block connections.
// Returns 0, or -47 as soon as ConnectingSurfaces is full (its message
// logged once): the joins made so far are incomplete, and a grid with
// missing joins must not be used.
int joinFreeSides(int first, int last);

// F 348 1 or 2: joins block 1's last and block 2's first cell column by the
// nearest arc-length station along the common side and the nearest level.
void connectBlockSides();

// Speeds up a batch of connectNeighbour calls (a generator's joining pass):
// indexes the sides of the current top cells by position. connectNeighbour
// gives the same results with or without the index. While it is built, cells,
// points, point positions and the cells above cells must not change; only the
// lateral links may (connectNeighbour's own work). Drop it when the batch ends.
void buildFreeSideIndex();
void dropFreeSideIndex();
