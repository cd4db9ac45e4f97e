// The water that really leaves the grid at the cells of outflow groups, from
// the face fluxes the concentration equation was assembled with. Suspended
// sand is richest near the bed, where the water is slowest, so an area share
// of the group discharge overstates the sand that leaves; these fluxes give
// the outflow account, the recirculated concentration and the outflow of
// bottom cells the sediment the equation actually carries out.
#pragma once

#include <vector>

// Water (kg/s) leaving cell c other than into its neighbour cells: what flows
// in through all of its faces less what flows out into neighbour cells. At an
// outlet cell this is the outflow of the discharge sink; elsewhere it is the
// small continuity residual. Faces of the six sides only (Csurfw .. Csurfb).
double waterLeavingCell(int c);

// One cell beside the faces of an outflow group, with its leaving water.
struct OutletCell {
    int cell;
    double water;  // kg/s, waterLeavingCell
};

// The distinct cells beside the first `faces` faces of discharge group g, in
// ascending cell order (a cell with two faces in the group is listed once).
std::vector<OutletCell> groupOutletCells(int g, int faces);

// The distinct cells of every outflow group with faces (inflow flag 0): a
// cell in two outflow groups is listed once.
std::vector<OutletCell> allOutletCells();
