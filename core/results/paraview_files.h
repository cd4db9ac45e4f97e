// ParaView (legacy VTK) file of the flow in plan view (the 3D file is in
// vtk_3d.h).
#pragma once

// Plan view at DisplayLevel; block < 1 names the whole-grid file, block >= 1
// the per-block file; force != 0 numbers the whole-grid file.
void writeParaView2D(int force, int block);
