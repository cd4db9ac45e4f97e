// Small shared pieces of the level routines of the surface update.
#pragma once

#include <algorithm>

#include "core/model/case_params.h"
#include "core/model/records.h"

// The last block record a level loop may visit.
inline int lastBlockRecord() { return std::min(NoBlocks, MaxBlocks); }

// Blocks whose levels the surface methods move: not derived, G 26 flag 1.
inline bool isLevelBlock(int b) { return BlockTable[b].derived == 0 && G26Flag[b] == 1; }

// (i, j) lies inside the structured plan arrays (ghost rows included).
inline bool inPlan(int i, int j) { return i >= 0 && j >= 0 && i <= ni + 1 && j <= nj + 1; }
