// ParaView (legacy VTK) file of the flow in plan view (the 3D file is in
// vtk_3d.h).
#pragma once

// Plan view at DisplayLevel; block < 1 names the whole-grid file, block >= 1
// the per-block file; force != 0 numbers the whole-grid file.
void writeParaView2D(int force, int block);

// Vertical section through the cells of grid line i of the block, from its
// first to its last j, as polygons with the velocity across the section and
// one scalar per G 24 record ("ParaCross_<block>_<i>.vtk"; with P 10, P 15 or
// A output times the series "parc<block>_<i>_NNNNN.vtk").
void writeParaCross(int block, int line);
