// Inflow and outflow of the discharge groups in the pressure-correction
// source. Boundary faces carry no flux, so the water the groups bring in or
// take out enters the continuity balance as Csource (kg/s, positive into the
// cell) of the cells behind their faces.
//
// pressureGroupSources runs inside pressureSource, after the continuity
// defect and the storage terms and before the clipping:
//  1. GroupDischarge[1..9] at stimet: the group's discharge, or 1000 times the
//     timei value (groups with faces, always 1 and 2); the timei level at
//     stimet is the reference level of the F 234 4 outlet (0 without series).
//  2. NetGroupDischarge: inflow groups with faces and a discharge above 1e-8
//     added, the others subtracted (0 in a partitioned run, F 308).
//  3. Each group's discharge spread over its faces by the first matching
//     rule: outflow groups by F 180 3 (cell velocities), the F 180 1
//     critical-flow rating, F 234 3 (Froude) and 4 (level; blended within
//     5 mm of the reference level), the gathered
//     cyclic profile, the outward velocity flux (zerogradient 1; while the
//     layer of the depth-averaged drivers, F 68 1, 3 and 4, is solved, the
//     flux of the layer cell's velocity over the face's column) or the face
//     areas (zerogradient 0); inflow groups by F 524 (depth-weighted), F 202
//     (logarithmic), the cyclic profile, the recirculation of F 174, the file
//     "inflow" or the face areas. The cyclic, recirculation, inflow-file and
//     rating rules use the group's static discharge, the others
//     GroupDischarge. On a coarse level (CurrentLevel > 1) the sources land
//     on the coarse cells: by area, or by outward flux for zerogradient 1.
//  4. When the range is the depth-averaged part (Ckind[CellFirst] 1), the 3D
//     grid blocks' sources are replaced by their column sums in the 2D cells,
//     one 2D cell per 3D column in block and cell order.
//  5. F 181 > 0 with F 234 1: the outlet cells get no source and the
//     hydrostatic pressure; F 234 2: no source.
// Every spread rule hands out exactly its total (weights summed and applied
// over the same cells); a group whose weights sum to 0 adds nothing.
// Serial, no allocation: O(listed faces), plus the 3D columns in the 2D case.
#pragma once

void pressureGroupSources();

// The discharge (kg/s, positive into the grid) the faces of group g gave
// their cells on the last pass: what actually enters or leaves through the
// group. An outlet whose rule follows the flow (F 180 3, F 234 3 and 4)
// lets out this, not GroupDischarge. 0 for a group without faces and for
// the outlet cells F 181 holds (heldOutletOutflow counts what leaves
// there); on a coarse level, the coarse cells' sum.
double groupSourceDischarge(int g);

// F 181 with F 234 1 or 2: the cells behind the outflow groups' faces are
// held (no source of their own), so their continuity is not solved for.
bool outletCellsHeld();

// What leaves the grid through the held outlet cells (kg/s, positive out):
// the net mass flux their faces bring in from the reach, by the current
// face fluxes; each cell once. 0 when the outlet cells are not held.
double heldOutletOutflow();

// Forgets the once-per-run log notes of the spread rules (initFlow calls it).
void resetPressureGroupSourceNotes();
// Forgets the level outlet's line (F 234 4), said once per flow run of its
// own or sediment run, not at every time step's initFlow.
void resetLevelOutletNote();
