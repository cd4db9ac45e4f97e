// The per-cell arrays of a side or a corner, by side code (1 south, 2 east,
// 3 north, 4 west, 5 bottom, 6 top) and corner number (1..8), and the slot
// order in which a face holds its cell's corners.
#pragma once

#include "core/model/unstructured_arrays.h"

enum CellSide { SideSouth = 1, SideEast = 2, SideNorth = 3, SideWest = 4, SideBottom = 5, SideTop = 6 };

// Corners of the cell held by Fpoint1..Fpoint4 of its face on each side.
constexpr int SlotCorners[7][4] = {{0, 0, 0, 0}, {1, 5, 6, 2}, {2, 3, 7, 6}, {4, 8, 7, 3},
                                   {1, 4, 8, 5}, {1, 2, 3, 4}, {5, 6, 7, 8}};

// The face array of a side (Csurfs ... Csurft).
inline int* faceOf(int side) {
    switch (side) {
    case SideSouth: return Csurfs;
    case SideEast: return Csurfe;
    case SideNorth: return Csurfn;
    case SideWest: return Csurfw;
    case SideBottom: return Csurfb;
    default: return Csurft;
    }
}

// The neighbour array of a side (Ccells ... Ccellt).
inline int* neighbourOf(int side) {
    switch (side) {
    case SideSouth: return Ccells;
    case SideEast: return Ccelle;
    case SideNorth: return Ccelln;
    case SideWest: return Ccellw;
    case SideBottom: return Ccellb;
    default: return Ccellt;
    }
}

// Fpoint1..Fpoint4 by slot 0..3.
inline int* facePoint(int slot) {
    switch (slot) {
    case 0: return Fpoint1;
    case 1: return Fpoint2;
    case 2: return Fpoint3;
    default: return Fpoint4;
    }
}

// Cpoint1..Cpoint8 by corner 1..8.
inline int* cornerPoint(int corner) {
    switch (corner) {
    case 1: return Cpoint1;
    case 2: return Cpoint2;
    case 3: return Cpoint3;
    case 4: return Cpoint4;
    case 5: return Cpoint5;
    case 6: return Cpoint6;
    case 7: return Cpoint7;
    default: return Cpoint8;
    }
}

// A cell holds Fcell1 of its east, north and top faces and Fcell2 of the others.
inline bool holdsFirstSlot(int side) { return side == SideEast || side == SideNorth || side == SideTop; }
