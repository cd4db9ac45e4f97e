// The OpenFOAM case export of the current unstructured grid: "blockMeshDict",
// the initial fields "alpha.water", "U", "k", "epsilon", "nut", "p_rgh", "p"
// and the list of cell-centre levels "levels".
#pragma once

void writeOpenFoam();
