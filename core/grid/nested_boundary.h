// Passes over the finished cells of a generation: the boundary faces of the
// nested blocks (through which the flow solver couples a nested block to its
// parent) and the codes of the degenerate cells at inner wall corners.
#pragma once

// Marks every cell of the blocks with nested > 0 with Ckind 2 and lists their
// outer boundary faces in InterfaceCell / InterfaceFace / InterfaceBlock
// (entries 1 .. NoInterfaceFaces), per cell in the order east, south, west,
// north, then the top (F 241 1). F 280 3 lists only west faces (and tops).
// Returns 0, or -46 when an entry is due and the list already holds F 65 4th
// - 1 entries (logged; the entries made so far stay).
int listNestedBoundaryCells();

// F 235 1 to 30: rewrites the triangle-cell codes 1 and 3 (set by
// smoothCorners) to the corner-cell codes 5 to 24 from the codes of the east
// and north (code 1) or south and west (code 3) neighbours, in cell order.
void markCornerCells();
