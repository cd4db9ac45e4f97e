// The stone tracer of F 424: single stones carried over the bed with the
// near-bed flow, logged in "traceres". The sediment run calls trackStones
// once per time step, after the bed layers have taken the step's transport.
#pragma once

// The first call reads "tracer" and locates the stones in block 1; every call
// moves each stone once and writes their positions to "traceres" (created,
// with its header, at the first call; appended to afterwards).
void trackStones();

// Moves stone n over one time step (F 17) and updates its bed cell.
void moveStones(int n);

// 1 when stone n lies strictly inside the bottom quadrilateral of cell c
// (corners 1 to 4), else 0; a stone on an edge is outside.
int stoneInCell(int n, int c);
