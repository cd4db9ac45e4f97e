// VTK files of the bed layers along grid lines and of the whole bed: each
// layer of a column, stacked up from the lowest non-erodible level, is a
// polygon (line files) or a hexahedron (3D file) carrying its composition.
#pragma once

// 1 once "bedtest" has its title in this program run.
extern int BedtestHeaderWritten;
// 1 once the log has said that the size count defines no tracer sizes.
extern int TracerWarningWritten;

// Layers along grid line j of the block ("ParaBed2D.vtk", "pab2_<j>_NNNNN.vtk"
// with P 10): 0 the middle line; a negative line, line 1 or one beyond the
// block writes nothing. With F 404 (1st) 5 also appends to "bedtest".
void writeParaBed2D(int block, int j);

// Layers along grid line i at their plan position ("ParaBed2DC.vtk",
// "pabc2_<i>_NNNNN.vtk"); lines as in writeParaBed2D.
void writeParaBed2DC(int block, int i);

// Layers of the whole bed of the block as hexahedra ("ParaBed3D.vtk",
// "pab3_NNNNN.vtk").
void writeParaBed3D(int block);

// The layers as a structured grid ("ParaBed3.vtk", "pab3_NNNNN.vtk"): over
// the 2D file's lattice with point data, or over the grid points with cell
// data. Kept for inspection; the output schedule does not call them.
void writeParaBed3(int block);
void writeParaBed3Cells(int block);
