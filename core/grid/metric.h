// Cell and face geometry of the unstructured grid.
//
// metric() fills, for the whole grid (cells 1..NoCells, faces 1..NoSurfaces,
// whatever the active range), the cell centres, half extents, metric terms,
// projected areas and volumes, the face areas, normals, side codes, far cells,
// centre distances, flow flags and signs, the source cells of the nested-block
// interface faces and the parent cells of nested blocks. It is called after
// every grid change and does nothing while MetricComputed is 1 and F 523 is 0.
// Each time it computes, it ends by setting the discharge groups up on the
// grid's faces (renewDischargeFaces; anew from their side points while
// GridRegenerated is 1, else on the faces saved with the grid): every path
// that makes, reads or rebuilds a grid passes here, so none can leave a group
// on the faces of the grid before or its faces under the wall rule.
//
// A degenerate cell stops the program: zero (or negative) volume and a cell
// whose top corners are shifted sideways end the process with -1; a cell of
// negative height halts the computation thread for ever (PauseFlag 10073).
// Outside a computation thread that halt reports and returns instead, leaving
// MetricComputed at 0.
#pragma once

void metric();

// Flow flag of a boundary face smaller than F 193: 2 for a lateral face above
// a bed cell that has a neighbour on that side (a step to a shallower
// column), else 0.
int smallFaceFlag(int f);

// Cparent of the cells of the nested blocks: from the bed-cell parents when
// bed cells exist, else by a full nearest-centre search (in parallel per block
// with F 206 and F 269 2nd not 1).
void mapNestedCells();

// The parallel full search for the cells of one nested block.
void mapNestedCellsBlock(int block);
