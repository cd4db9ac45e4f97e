// The ParaView 3D file: block 1 of the unstructured grid as a legacy VTK
// unstructured grid of hexahedra, with the velocity and one scalar per G 24
// record as point data, each point averaged from the cells around it.
#pragma once

#include <vector>

// Writes "ParaView3U.vtk" ("ParaView3U.mpi<n>.dat" in partition n), or the
// next free name of the series "paru3_NNNNN.vtk" ("paru.mpi<n>.NNNNN.vtk")
// when P 10 or P 15 is set or the timei file has A output times. The argument
// is not used. Recomputes Cconc[0] of block 1's cells as the total of the
// sizes; DisplaySize and DisplayLayer keep the last record's selection.
// A file that cannot be created ends the program (-3).
void writeParaView3D(int unused);

// Structured position of the points of block 1 and the cells each point is
// averaged from. Built per call, from the grid as it stands.
struct PointCells {
    static constexpr int NotReached = -1000000;  // a point no cell of block 1 stands on
    int points = 0;          // points 1 .. points are described
    std::vector<int> pi, pj; // grid point (i, j) of each point; NotReached when none
    std::vector<int> map;    // the point the cells' corners are matched against
    std::vector<int> first;  // cells of point p: cell[first[p]] .. cell[first[p + 1] - 1]
    std::vector<int> cell;
    std::vector<int> cells;  // every cell that contributes to some point, once
    int highestCell = 0;
};

// Fills pc for points 1 .. np: the grid positions from the columns of block 1
// (with allColumns from every column i = 2 .. ni, j = 2 .. nj, so the points
// of all blocks are placed), the point map across the connecting surfaces,
// and for each point the cells of the four columns around it whose matching
// corner is the mapped point.
void buildPointCells(PointCells& pc, int np, bool allColumns = false);
