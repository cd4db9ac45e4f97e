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

// After the joins across block connections: drops the entries of the refined
// block of F 130 (RefinedBlock). That block is joined to its parent cell to
// cell, so its outer faces are either joined faces or the parent's own walls.
// The nested coupling would zero the flux of a joined face while the
// parent's face of the same pair carries water, and would bring the parent's
// flow in through a wall: either way mass is lost or made. The other entries
// stay in their order; returns the number dropped.
int dropRefinedBlockEntries();

// F 235 1 to 30: rewrites the triangle-cell codes 1 and 3 (set by
// smoothCorners) to the corner-cell codes 5 to 24 from the codes of the east
// and north (code 1) or south and west (code 3) neighbours, in cell order.
void markCornerCells();
