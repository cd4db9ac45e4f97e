// Case arrays: one global pointer per array, null until allocated.
//
// Arrays are sized from the control file, allocated once while their pointer
// is null, zero-filled, and never freed or resized during a run. Structured
// arrays are indexed by grid line (i, j), with one ghost row at each end, and
// optionally by level k; each is one contiguous block plus tables of row
// pointers. Sizes are computed in size_t; an overflow counts as a failed
// allocation. Every block is kept in a registry, so that it stays reachable and
// tests can release the arrays between cases.
#pragma once

#include <cstddef>

struct IntPair { int v[2]; };
struct IntTriple { int v[3]; };

// Structured arrays (allocated by allocateStructuredArrays).
extern double** Xgrid;
extern double** Ygrid;
extern double*** zval;            // [i][j][k]; [i][j][0] the column's lowest cell
extern double** smoothdx;
extern double** smoothdy;
// Grid editor's per-call mark of the current block's fixed points (allocated
// by the editor operations on first use, plan-sized).
extern int** FixpointMark;
extern double*** Surfaces;        // [layer][i][j]: 8 layers with slides (F 236 / F 404), else 5
extern int NoSurfaceLayers;
extern double** areaij;
extern double** roughnessij;
extern double** NodeValues;       // [max(ni,nj)+2][max(nj,nk)+2]
extern IntTriple** NodeMarks;
extern int** pointbed;
extern int** g13ij;
extern int** algorithm2ij;
extern int** markij;
extern IntPair** f261ij;
extern int** f425ij;
extern double** f358raster1;
extern double** f358raster2;
extern double** f358raster3;
extern double** f358raster4;
extern double*** BaggerLevel;     // [area][i][j]
extern double* BaggerAreaValue;
extern double** BaggerFractions;  // [area][fraction]
extern double** f143level;
extern double** f143value;
extern int** f143mark;
extern int** f143count;
extern int** f143flag;
extern double*** InspaceTable;    // [step][size] -> 20 doubles
extern double* InspaceTime;

// Geodata points (counts and publication order in run_state.h): plan
// coordinates, bed level and a mark per point, GeoPointCapacity elements each.
extern double* xg;
extern double* yg;
extern double* zg;
extern int* GeoPointMark;

// Sets every case-array pointer to null without freeing anything.
void resetArrayPointers();

// Frees every block allocated through caseCalloc and nulls the pointers
// (tests run many cases in one process; the program never calls it).
void releaseCaseArrays();

// Zero-filled block of count * size bytes, or nullptr when it cannot be had
// (also when the size overflows). Adds the bytes to *bytes on success.
void* caseCalloc(std::size_t count, std::size_t size, std::size_t* bytes);

// count * size, or 0 on overflow (callers treat 0 of a non-empty shape as failure).
std::size_t checkedMul(std::size_t a, std::size_t b);

// Layout helpers. Each returns nullptr when an allocation fails.

// a[r][c], r < rows, c < cols: one block and a table of row pointers.
template <class T>
T** allocPlan(int rows, int cols, std::size_t* bytes) {
    if (rows <= 0 || cols <= 0) return nullptr;
    T* block = static_cast<T*>(caseCalloc(checkedMul(rows, cols), sizeof(T), bytes));
    if (!block) return nullptr;
    T** rowp = static_cast<T**>(caseCalloc(rows, sizeof(T*), bytes));
    if (!rowp) return nullptr;
    for (int r = 0; r < rows; ++r) rowp[r] = block + static_cast<std::size_t>(r) * cols;
    return rowp;
}

// a[i][j][k]: one block, a table of column pointers and a table of row pointers.
template <class T>
T*** allocLevels(int rows, int cols, int levels, std::size_t* bytes) {
    if (rows <= 0 || cols <= 0 || levels <= 0) return nullptr;
    const std::size_t columns = checkedMul(rows, cols);
    T* block = static_cast<T*>(caseCalloc(checkedMul(columns, levels), sizeof(T), bytes));
    if (!block) return nullptr;
    T** colp = static_cast<T**>(caseCalloc(columns, sizeof(T*), bytes));
    if (!colp) return nullptr;
    T*** rowp = static_cast<T***>(caseCalloc(rows, sizeof(T**), bytes));
    if (!rowp) return nullptr;
    for (std::size_t c = 0; c < columns; ++c) colp[c] = block + c * levels;
    for (int r = 0; r < rows; ++r) rowp[r] = colp + static_cast<std::size_t>(r) * cols;
    return rowp;
}

// s[m][i][j]: layers of plan arrays in one block.
template <class T>
T*** allocStacked(int layers, int rows, int cols, std::size_t* bytes) {
    if (layers <= 0 || rows <= 0 || cols <= 0) return nullptr;
    const std::size_t layerSize = checkedMul(rows, cols);
    T* block = static_cast<T*>(caseCalloc(checkedMul(layers, layerSize), sizeof(T), bytes));
    if (!block) return nullptr;
    T** rowp = static_cast<T**>(caseCalloc(checkedMul(layers, rows), sizeof(T*), bytes));
    if (!rowp) return nullptr;
    T*** layerp = static_cast<T***>(caseCalloc(layers, sizeof(T**), bytes));
    if (!layerp) return nullptr;
    for (std::size_t r = 0; r < static_cast<std::size_t>(layers) * rows; ++r) rowp[r] = block + r * cols;
    for (int m = 0; m < layers; ++m) layerp[m] = rowp + static_cast<std::size_t>(m) * rows;
    return layerp;
}

// a[n]: one zero-filled block.
template <class T>
T* allocVector(std::size_t n, std::size_t* bytes) {
    if (n == 0) return nullptr;
    return static_cast<T*>(caseCalloc(n, sizeof(T), bytes));
}
