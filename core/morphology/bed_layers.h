// The bed-layer stack of each bed cell: layer 0 on the non-erodible level,
// layer BlayerTop[b] at the bed surface. BSedDistrib[l][0][b] is the
// thickness of layer l (sediment and pores), BSedDistrib[l][k][b] the share
// of size k in its sediment, Bsolidfraction[l][b] its solid fraction (F 26
// for every layer when that array is not allocated).
//
// Every operation touches only the entries of the bed cell it is given, so
// the bed-layer update may call them from parallel threads.
#pragma once

#include "core/model/unstructured_arrays.h"

// Applies one step's bed change of bed cell b: m is the total change (m,
// positive for deposition), Bbedchange[k][b] the change per size. Records
// in Bvolleft[k][b] the solid thickness of a size the layers lacked. Ends
// the process with -4 when a layer of the result is inconsistent.
void ChangeLayers(int b, double m);

// Removes up to -x (solid thickness, x <= 0) of size k from layer l; returns
// the part of x the layer did not hold (0 or negative).
double takeFromLayer(int b, int l, int k, double x);

// Merges layer max(l, 1) into the layer below it; the layers above move down
// and the top index drops by one. Nothing when the top index is 0.
void mergeLayers(int b, int l);

// The upper layer of the pair to merge when the stack is full.
int chooseMergeLayer(int b);

// Merges away the layers thinner than 1e-10; returns the number of merges.
int removeEmptyLayers(int b);

// F 434 1 or 2: divides the highest layer thicker than three active-layer
// thicknesses (split off one active layer, or halve it).
void addTopLayer(int b);

// Moves thickness x of layer f into layer t, mixing by solid volume; returns
// the new thickness of t.
double mixLayer(double x, int f, int t, int b);

// out[1..nf]: bed volume (erodedComposition) or solid volume
// (erodedSolidComposition) per unit area of each size in the top -x metres
// of the stack; zeros when x > 0. Scaled by F 445 when it is below 0.999999.
void erodedComposition(int b, double* out, double x);
void erodedSolidComposition(int b, double* out, double x);

// out[1..nf]: mean composition of the top x metres of the stack.
void topLayerComposition(double* out, int b, double x);

// Solid fraction of layer l from the spread of its grain sizes:
// 0.64 + 0.06 * variance of log2(diameter), within 0.05 .. 0.99.
double solidFractionFromMix(int b, int l);

// Top of the stack of bed cell b in column (i, j): the mean non-erodible
// level of the four corners plus the thicknesses of layers 0..top.
double layerLevel(int b, int i, int j);

// The bed cell of column (i, j) when the column has cells, else 0.
int wetColumnBedCell(int i, int j);

// Where the stacks are the bed (F 37 3 with F 255 5, and the inner rows of
// F 255 4) a grid point stands at the layer level of its wet columns, each
// weighted by its plan area: a column's grid volume is its area times the
// mean of its corners, so the grid then holds the volume of the stacks.
// levelOf(b, k) is the level of the k-th column around the point ((i, j),
// (i+1, j), (i, j+1), (i+1, j+1)), b its bed cell, asked in that order.
// False where no column around the point is wet.
template <class LevelOf>
bool stackPointLevel(int i, int j, LevelOf levelOf, double& level) {
    static constexpr int Di[4] = {0, 1, 0, 1}, Dj[4] = {0, 0, 1, 1};
    double sum = 0.0, area = 0.0, plain = 0.0;
    int wet = 0;
    for (int k = 0; k < 4; ++k) {
        const int b = wetColumnBedCell(i + Di[k], j + Dj[k]);
        if (b == 0) continue;
        const double l = levelOf(b, k);
        sum += Barea[b] * l;
        area += Barea[b];
        plain += l;
        ++wet;
    }
    if (wet == 0) return false;
    level = area > 0.0 ? sum / area : plain / wet;
    return true;
}

// The starting stack of every bed cell at the start of a sediment run, from
// the grid and the N distribution, or a restored stack checked against the
// grid; maxgrain is the active-layer thickness.
void initialBedLayers(double maxgrain);
