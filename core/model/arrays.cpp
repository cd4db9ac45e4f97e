/*
 * Defines the case-array pointers and the allocator behind them. caseCalloc enters each block it
 * obtains in a registry, and releaseCaseArrays frees what the registry holds, then nulls the
 * pointers through resetArrayPointers. Tables of row pointers are registered as blocks of their
 * own, so freeing never has to follow an array's layout.
 */
#include "core/model/arrays.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/run_state.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

double** Xgrid;
double** Ygrid;
double*** zval;
double** smoothdx;
double** smoothdy;
int** FixpointMark;
double*** Surfaces;
int NoSurfaceLayers;
double** areaij;
double** roughnessij;
double** NodeValues;
IntTriple** NodeMarks;
int** pointbed;
int** g13ij;
int** algorithm2ij;
int** markij;
IntPair** f261ij;
int** f425ij;
double** f358raster1;
double** f358raster2;
double** f358raster3;
double** f358raster4;
double*** BaggerLevel;
double* BaggerAreaValue;
double** BaggerFractions;
double** f143level;
double** f143value;
int** f143mark;
int** f143count;
int** f143flag;
double*** InspaceTable;
double* InspaceTime;
double* xg;
double* yg;
double* zg;
int* GeoPointMark;

namespace {
std::mutex registryLock;
// A function-local static is built on first use, so an allocation made during static
// initialisation still finds it ready.
std::vector<void*>& registry() {
    static std::vector<void*> blocks;
    return blocks;
}
}  // namespace

std::size_t checkedMul(std::size_t a, std::size_t b) {
    // Dividing tests the product without forming it: with a 64-bit size_t, a = 8 passes b = 2^61 -
    // 1 and returns 0 for b = 2^61.
    if (a != 0 && b > SIZE_MAX / a) return 0;
    return a * b;
}

void* caseCalloc(std::size_t count, std::size_t size, std::size_t* bytes) {
    // A count of 0 may be the caller's own overflowed checkedMul, so it fails here too.
    if (count == 0 || size == 0 || checkedMul(count, size) == 0) return nullptr;
    void* p = std::calloc(count, size);
    if (!p) return nullptr;
    {
        std::lock_guard<std::mutex> g(registryLock);
        registry().push_back(p);
    }
    if (bytes) *bytes += count * size;
    return p;
}

void resetArrayPointers() {
    Xgrid = Ygrid = nullptr;
    zval = nullptr;
    smoothdx = smoothdy = nullptr;
    FixpointMark = nullptr;
    Surfaces = nullptr;
    NoSurfaceLayers = 0;
    areaij = roughnessij = NodeValues = nullptr;
    NodeMarks = nullptr;
    pointbed = g13ij = algorithm2ij = markij = nullptr;
    f261ij = nullptr;
    f425ij = nullptr;
    f358raster1 = f358raster2 = f358raster3 = f358raster4 = nullptr;
    BaggerLevel = nullptr;
    BaggerAreaValue = nullptr;
    BaggerFractions = nullptr;
    f143level = f143value = nullptr;
    f143mark = f143count = f143flag = nullptr;
    InspaceTable = nullptr;
    InspaceTime = nullptr;
    xg = yg = zg = nullptr;
    GeoPointMark = nullptr;
    // This is the length of the four arrays just nulled and must drop with them.
    GeoPointCapacity = 0;
    resetUnstructuredArrayPointers();
}

void releaseCaseArrays() {
    std::lock_guard<std::mutex> g(registryLock);
    // The array pointers dangle from here until the reset below, so no other thread may be using
    // them.
    for (void* p : registry()) std::free(p);
    registry().clear();
    resetArrayPointers();
}
