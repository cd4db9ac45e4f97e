// The OpenFOAM case export of the current unstructured grid: "blockMeshDict"
// (one hex block per cell and the six patches of a river reach), the initial
// fields "alpha.water", "U", "k", "epsilon", "nut", "p_rgh", "p" and the list
// of cell-centre levels "levels", laid out as an OpenFOAM case in the folder
// "openfoam" of the working directory: "openfoam/system/blockMeshDict", the
// fields in "openfoam/0/", "openfoam/levels" (folders made as needed).
#pragma once

// Recomputes the cell geometry and the bed cells, then writes the nine files
// in that order, each closed before the next. A file that cannot be created
// (its folder cannot be made) ends the process (-3) with the files written
// before it left in place. A zero
// inlet or lower-outlet area writes the velocity as 0 with a log warning.
void writeOpenFoam();

// The same export (the window command's other route).
void exportOpenFoam();
