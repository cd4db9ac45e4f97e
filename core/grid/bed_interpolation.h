// Bed levels of the grid interpolated from the geodata points: per grid point
// the nearest point in each plan quadrant, weighted by the F 129 rule within
// the F 47 radius; with F 129 2 points far from every geodata point are left
// out and filled along the grid lines i afterwards.
#pragma once

class BedLogWriter;
class GeoPointIndex;
struct GeoPointSet;
struct BedInterpolationOptions;

// Reads the geodata first when none are in memory, then interpolates every
// block with `interpolate` 1, `kind` not 1 and `derived` 0. Returns 0. Ends
// the process with -3 when "ravavu.bed" cannot be opened.
int interpolateBed();

// The same with the nearest points found by a full scan of the points instead
// of the bucket index (the reference the index is checked against).
enum class GeoSearchKind { Indexed, FullScan };
int interpolateBedWith(GeoSearchKind search);

// One block's share of the work: the body of the block's parallel region,
// each thread taking its contiguous run of grid lines i.
struct BedBlockTask {
    int istart, iend, jstart, jend;  // the block's cell columns
    double exactDistance;            // F 47 first value
    BedLogWriter* log;               // the open "ravavu.bed"
    const BedInterpolationOptions* options;
    const GeoPointSet* points;
    const double* levels;            // bed level of each point
    const GeoPointIndex* index;      // nullptr: full scan
};
void interpolateBedBlock(const BedBlockTask& task);

// Fills the grid points of i0..i1 x j0..j1 whose level is below -1e9 from the
// nearest present levels before and after them on the same j, in place and in
// ascending i. Returns how many are left without a level (-1e9).
int fillBedGaps(int i0, int i1, int j0, int j1);

// Surfaces[0], the starting bed of the sediment run and of the bed statistics,
// takes the grid's bed levels zval[..][1] at every grid point. Called where a
// grid gets its bed (a grid generated from koosurf, the bed interpolated from
// geodata, a grid read from file), never after the bed has moved.
void takeStartingBed();
