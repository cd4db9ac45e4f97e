// The stones of the stone tracer (F 424), kept for the whole program run:
// their positions and bed cells live in StoneX, StoneY, StoneZ and StoneCell
// (unstructured_arrays.h); here their count and whether "tracer" was read.
#pragma once

constexpr int MaxStones = 999;

extern int NoStones;    // stones 0 .. NoStones - 1
extern int StonesRead;  // 1 once "tracer" was read; never cleared in a program run

// The state at program start (for tests, which run one program per test).
void resetStoneState();
