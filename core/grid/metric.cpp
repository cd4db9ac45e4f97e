/*
 * Turns the corner points of the grid into the geometry the flow solver works on: cell sizes,
 * centres, volumes and section areas, then face areas, normals, side codes and flow flags. The
 * entry point runs the steps in a fixed order, because the faces take their distances from
 * finished cells, special grids then overwrite sides and areas, and the flags are judged from the
 * final sides. Nested cells are linked to parent cells after that, and optional statistics are
 * written last. Everything passes through shared global arrays numbered from 1, in which a cell or
 * face number of 0 means none. A degenerate cell ends the run or halts it with a report.
 */
#include "core/grid/metric.h"
#include "core/model/geodata_points.h"

#include "core/model/arrays.h"
#include "core/model/case_number.h"
#include "core/model/case_params.h"
#include "core/model/flow_services.h"
#include "core/model/grid.h"
#include "core/model/input_file.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/state_dump.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <omp.h>

namespace {

constexpr int LevelClasses = 101;  // classes 0..100 of the cellvol statistics
constexpr int LowestBedField = 3;  // Surfaces[3]: the lowest non-erodible bed level

// Cell numbers start at 1 and 0 stands for no neighbour, so this one test rejects both a missing
// link and a number outside the grid. The walks along cell links use it as their stop condition.
bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// With ni = 10 and nj = 5 the capacity is 13 * 8 = 104, so isBedCell accepts 1 to 103.
long bedCellCapacity() { return static_cast<long>(ni + 3) * (nj + 3); }
bool isBedCell(int b) { return b >= 1 && b < bedCellCapacity(); }

// The cell at the bottom of c's column. The walk is bounded so that a broken
// link cannot loop for ever.
int bottomCell(int c) {
    // A c that is no cell comes back unchanged, so callers must still test the result before they
    // index with it.
    for (int steps = 0; isCell(c) && Ccellb[c] > 0 && steps < NoCells; ++steps) c = Ccellb[c];
    return c;
}

// Corner coordinates of a cell, corners 1..8.
struct Corners {
    // Slot 0 is a filler that keeps the index equal to the corner number. Corners 1 to 4 are the
    // bottom of the cell and n + 4 is the corner above n.
    int p[9];
    double x[9], y[9], z[9];
};

void loadCorners(int c, Corners& k) {
    k.p[0] = 0;
    k.p[1] = Cpoint1[c];
    k.p[2] = Cpoint2[c];
    k.p[3] = Cpoint3[c];
    k.p[4] = Cpoint4[c];
    k.p[5] = Cpoint5[c];
    k.p[6] = Cpoint6[c];
    k.p[7] = Cpoint7[c];
    k.p[8] = Cpoint8[c];
    for (int n = 1; n <= 8; ++n) {
        k.x[n] = Px[k.p[n]];
        k.y[n] = Py[k.p[n]];
        k.z[n] = Pz[k.p[n]];
    }
}

// One quarter of (sum over corners a, b, c, d minus sum over e, f, g, h).
inline double quarterDiff(const double* v, int a, int b, int c, int d, int e, int f, int g, int h) {
    // This is the mean over one side of the cell minus the mean over the opposite side, so it
    // gives the full extent. For a box from x = 0 to x = 2, four corners at 2 and four at 0 give
    // 0.25 * 8 = 2.
    return 0.25 * ((v[a] + v[b] + v[c] + v[d]) - (v[e] + v[f] + v[g] + v[h]));
}

// Builds three vectors, each joining the midpoints of two opposite sides of the cell: i, j and k.
// The sizes and areas below are derived from these vectors, except Careaz, which comes straight
// from the bottom corners. computeFace later reads the half sizes, so every cell must have passed
// through here first.
void computeCell(int c) {
    Corners k;
    loadCorners(c, k);
    const double* x = k.x;
    const double* y = k.y;
    const double* z = k.z;

    Cdxdi[c] = quarterDiff(x, 2, 3, 6, 7, 1, 4, 5, 8);
    Cdydi[c] = quarterDiff(y, 2, 3, 6, 7, 1, 4, 5, 8);
    Cdzdi[c] = quarterDiff(z, 2, 3, 6, 7, 1, 4, 5, 8);
    // Half the length of the i vector, which is the distance from the cell centre to its side. A
    // cell 2 m long gets 1.0, and code that needs the full size multiplies by 2 again.
    Cidist[c] = 0.5 * std::sqrt(Cdxdi[c] * Cdxdi[c] + Cdydi[c] * Cdydi[c] + Cdzdi[c] * Cdzdi[c]);
    Cxcenter[c] = (x[1] + x[2] + x[3] + x[4] + x[5] + x[6] + x[7] + x[8]) / 8.0;

    Cdxdj[c] = quarterDiff(x, 3, 4, 7, 8, 1, 2, 5, 6);
    Cdydj[c] = quarterDiff(y, 3, 4, 7, 8, 1, 2, 5, 6);
    Cdzdj[c] = quarterDiff(z, 3, 4, 7, 8, 1, 2, 5, 6);
    Cjdist[c] = 0.5 * std::sqrt(Cdxdj[c] * Cdxdj[c] + Cdydj[c] * Cdydj[c] + Cdzdj[c] * Cdzdj[c]);
    Cycenter[c] = (y[1] + y[2] + y[3] + y[4] + y[5] + y[6] + y[7] + y[8]) / 8.0;

    Cdxdk[c] = quarterDiff(x, 5, 6, 7, 8, 1, 2, 3, 4);
    Cdydk[c] = quarterDiff(y, 5, 6, 7, 8, 1, 2, 3, 4);
    Cdzdk[c] = quarterDiff(z, 5, 6, 7, 8, 1, 2, 3, 4);
    Ckdist[c] = 0.5 * std::sqrt(Cdxdk[c] * Cdxdk[c] + Cdydk[c] * Cdydk[c] + Cdzdk[c] * Cdzdk[c]);
    Czcenter[c] = (z[1] + z[2] + z[3] + z[4] + z[5] + z[6] + z[7] + z[8]) / 8.0;

    // Half the cross product of the two bottom diagonals in plan. It is signed: a unit square
    // numbered anticlockwise gives (1 + 1) / 2 = 1, the same square numbered clockwise gives -1.
    // The sign carries over to the volume, so a wrongly turned cell is caught by the volume test
    // in checkCell.
    Careaz[c] = ((x[1] - x[3]) * (y[2] - y[4]) - (y[1] - y[3]) * (x[2] - x[4])) / 2.0;
    // Ckdist is a length and cannot be negative, so a cell whose top lies below its bottom still
    // gets a positive volume here. That is why checkCell tests the sign of Cdzdk separately.
    Cvol[c] = Careaz[c] * 2.0 * Ckdist[c];
    // The horizontal length of the i vector times the cell height, which is the vertical section
    // that flow in the j direction passes. Careax is the matching section for the i direction.
    Careay[c] = std::sqrt(Cdxdi[c] * Cdxdi[c] + Cdydi[c] * Cdydi[c]) * 2.0 * Ckdist[c];
    Careax[c] = std::sqrt(Cdxdj[c] * Cdxdj[c] + Cdydj[c] * Cdydj[c]) * 2.0 * Ckdist[c];
}

// ---- degenerate cells ----

enum CellFault { CellSound = 0, CellZeroVolume, CellSkewed, CellNegativeHeight };

// The order of the tests decides which report is given. NaN needs its own test, since every
// comparison with it is false and it would otherwise pass as sound.
CellFault checkCell(int c) {
    if (Cvol[c] < 1e-30 || std::isnan(Cvol[c])) return CellZeroVolume;
    // The top of a cell must lie straight above its bottom. The limit is absolute, so very large
    // coordinates can break it by rounding alone: near 1e9 neighbouring doubles are already about
    // 1.2e-7 apart.
    if (std::fabs(Cdxdk[c]) > 1e-7 || std::fabs(Cdydk[c]) > 1e-7) return CellSkewed;
    if (Cdzdk[c] < 1e-30) return CellNegativeHeight;
    return CellSound;
}

// (i, j) of bed cell b when its column and the column's lower-left grid
// point lie inside the structured arrays.
bool columnOfBedCell(int b, int& i, int& j) {
    // The lower bound is 1 and not 0 because the callers also read the points at i - 1 and j - 1.
    // When the result is false, i and j may be unset or out of range and must not be used.
    if (!Bkooi || !Bkooj || !zval || !isBedCell(b)) return false;
    i = Bkooi[b];
    j = Bkooj[b];
    return i >= 1 && i <= ni + 1 && j >= 1 && j <= nj + 1;
}

void printCornerLines(LogScope& log, const char* label, const double* v) {
    log.printf("Coordinates: %s: %lf %lf %lf %lf\n", label, v[1], v[2], v[3], v[4]);
    log.printf("Coordinates: %s: %lf %lf %lf %lf\n", label, v[5], v[6], v[7], v[8]);
}

// The inner block destroys the LogScope before the state dump and the exit, which does not come
// back here to run any destructor.
[[noreturn]] void stopZeroVolume(int c) {
    {
        LogScope log;
        log.printf("\nIn metric, Error for cell %d, zero volume: %lf\n ", c, Cvol[c]);
        // Without the bed cell array b becomes 0, which columnOfBedCell refuses, so the report
        // then leaves out the grid lines instead of reading a missing array.
        const int b = Cbedcell ? Cbedcell[c] : 0;
        log.printf("Bed cell b=%d\n", b);
        int i, j;
        if (columnOfBedCell(b, i, j)) {
            log.printf("Cell indexes: i=%d, j=%d, bed cell=%d\n", i, j, static_cast<int>(zval[i][j][0]));
            log.printf("zval[1]: %lf %lf %lf %lf\n", zval[i - 1][j - 1][1], zval[i][j - 1][1], zval[i][j][1],
                       zval[i - 1][j][1]);
            log.printf("zval[znumber]: %lf %lf %lf %lf\n", zval[i - 1][j - 1][nk], zval[i][j - 1][nk], zval[i][j][nk],
                       zval[i - 1][j][nk]);
            // The layer index is valid only when there are more than LowestBedField layers, as
            // they are counted from 0.
            if (Surfaces && NoSurfaceLayers > LowestBedField) {
                double** lb = Surfaces[LowestBedField];
                log.printf("Surfaces[LB]: %lf %lf %lf %lf\n", lb[i - 1][j - 1], lb[i][j - 1], lb[i][j], lb[i - 1][j]);
            }
        }
        log.printf("Iter = %d\n", Iter.load());
        log.printf("idist,jdist,kdist = %lf %lf %lf\n", Cidist[c], Cjdist[c], Ckdist[c]);
        log.printf("Careax = %lf, Careay = %lf, Careaz = %lf\n", Careax[c], Careay[c], Careaz[c]);
        Corners k;
        loadCorners(c, k);
        printCornerLines(log, "x", k.x);
        printCornerLines(log, "y", k.y);
        printCornerLines(log, "z", k.z);
        if (Fint(488) > 0)
            log.printf("Point numbers: %d %d %d %d %d %d %d %d\n", k.p[1], k.p[2], k.p[3], k.p[4], k.p[5], k.p[6],
                       k.p[7], k.p[8]);
        // The cause, not the last of its details, ends the log.
        log.printf("Error in metric: cell %d has zero volume (its corners above)\n", c);
    }
    writeCompleteState();
    fatalExit(-1);
}

// Corners in the order in which the reports list them: each bottom corner
// followed by the top corner above it.
constexpr int PairedCorners[8] = {1, 5, 2, 6, 3, 7, 4, 8};

// The report lists each bottom corner next to the one above it, because the x and y of such a pair
// should be equal and a difference shows which point is wrong.
[[noreturn]] void stopSkewed(int c) {
    {
        LogScope log;
        log.printf("\nIn metric, Error for cell %d, skewed in horizontal direction\n", c);
        log.printf("Iter = %d\n", Iter.load());
        log.printf("Cdxdk,Cdydk = %lf %lf\n", Cdxdk[c], Cdydk[c]);
        log.printf("Both these numbers should have very small values\n");
        log.printf("This error may be due to too large numbers in the geometry data\n");
        log.printf("A correction is to use a local coordinate system,\n");
        log.printf("with origo close to the work area\n");
        log.printf("Another cause of the error may be incorrect data in the input files\n");
        log.printf("Then check that pairs of coordinates below are identical:\n");
        log.printf("Coordinates: x and y values for the eight corners of the cell: \n");
        Corners k;
        loadCorners(c, k);
        for (int n : PairedCorners) log.printf("Point %d: %lf %lf\n", n, k.x[n], k.y[n]);
        log.printf("Indexes for pointers to cells: \n");
        for (int n = 1; n <= 8; ++n) log.printf("Point %d: %d\n", n, k.p[n]);
        if (Cbedcell && Bkooi && Bkooj) {
            // The bed cell number is looked up at the foot of the column, since the faulty cell
            // may lie higher up.
            const int b = Cbedcell[bottomCell(c)];
            if (b >= 0 && b < bedCellCapacity()) log.printf("Grid indexes: (%d,%d)\n", Bkooi[b], Bkooj[b]);
        }
        log.printf("Neighbour cells: \n");
        log.printf("North: %d, South: %d, East: %d, West: %d, Top: %d, Bottom: %d\n", Ccelln[c], Ccells[c], Ccelle[c],
                   Ccellw[c], Ccellt[c], Ccellb[c]);
        log.printf("Error in metric: cell %d is skewed in the horizontal direction (its corners above)\n", c);
    }
    writeCompleteState();
    writeResultFiles();
    fatalExit(-1);
}

// Reports the cell and halts the computation thread for ever. Returns only
// outside a computation thread, where a halt would freeze the window.
void haltNegativeHeight(int c) {
    {
        LogScope log;
        log.printf("\nIn metric, Error for cell %d, negative vertical direction\n", c);
        log.printf("Iter = %d\n", Iter.load());
        log.printf("Cdzdk = %le, Ckdist = %le\n", Cdzdk[c], Ckdist[c]);
        log.printf("Ccellb = %d, Ccellt = %d\n", Ccellb[c], Ccellt[c]);
        // A cell without a valid neighbour above falls back to index 0, so the link value itself
        // is not used as an index unchecked.
        const int above = isCell(Ccellt[c]) ? Ccellt[c] : 0;
        log.printf("Cdzdk[Ccellt[ll]] = %le\n", Cdzdk[above]);
        Corners k;
        loadCorners(c, k);
        for (int n : PairedCorners) log.printf("Point %d: %lf %lf %le\n", n, k.x[n], k.y[n], k.z[n]);
        int i, j;
        // The neighbour columns (i+1, j) and (i, j+1) must lie inside the arrays too.
        if (Cbedcell && columnOfBedCell(Cbedcell[c], i, j) && i > 1 && j > 1 && i <= ni && j <= nj) {
            // Adds the depth, top level minus bed level, at the four corner points of the column
            // and divides by 4 when printed. Corner depths of 1, 1, 2 and 4 m are reported as 2 m.
            double depth = 0;
            const int gi[4] = {i - 1, i, i, i - 1}, gj[4] = {j - 1, j - 1, j, j};
            for (int n = 0; n < 4; ++n) depth += zval[gi[n]][gj[n]][nk] - zval[gi[n]][gj[n]][1];
            log.printf("2D cell indexes: %d %d, depth = %lf meters.\n", i, j, depth / 4.0);
            if (activeij && nolevelsij)
                log.printf("ant = %d, antlin = %d, %d, %d, %d\n", activeij[i][j], nolevelsij[i - 1][j - 1],
                           nolevelsij[i][j - 1], nolevelsij[i][j], nolevelsij[i - 1][j]);
            log.printf("zval[i-1][j-1] = %lf %lf\n", zval[i - 1][j - 1][1], zval[i - 1][j - 1][nk]);
            log.printf("zval[i][j-1] = %lf %lf\n", zval[i][j - 1][1], zval[i][j - 1][nk]);
            log.printf("zval[i][j] = %lf %lf\n", zval[i][j][1], zval[i][j][nk]);
            log.printf("zval[i-1][j] = %lf %lf\n", zval[i - 1][j][1], zval[i - 1][j][nk]);
            if (pointbed)
                log.printf("Bed neighbours (senw): %d %d %d %d\n", pointbed[i][j - 1], pointbed[i + 1][j],
                           pointbed[i][j + 1], pointbed[i - 1][j]);
            log.printf("Cell neighbours (senw): %d %d %d %d\n", static_cast<int>(zval[i][j - 1][0]),
                       static_cast<int>(zval[i + 1][j][0]), static_cast<int>(zval[i][j + 1][0]),
                       static_cast<int>(zval[i - 1][j][0]));
            log.printf("zval[0] = %d\n", static_cast<int>(zval[i][j][0]));
        }
    }
    // The flag is set before the halt, because inside a computation thread haltPoint does not
    // return.
    PauseFlag = 10073;
    haltPoint(10073, "Error, negative depth");
}

// ---- faces ----

void computeFace(int f) {
    // The cross product of the two diagonals is normal to the face and twice as long as its area.
    // For corners (0,0,0), (0,0,1), (1,0,1), (1,0,0) the diagonals are (-1,0,-1) and (-1,0,1), the
    // product is (0,2,0) and the area is 1. The order of the corners sets the direction of the
    // normal.
    const int p1 = Fpoint1[f], p2 = Fpoint2[f], p3 = Fpoint3[f], p4 = Fpoint4[f];
    const double ax = Px[p1] - Px[p3], ay = Py[p1] - Py[p3], az = Pz[p1] - Pz[p3];
    const double bx = Px[p2] - Px[p4], by = Py[p2] - Py[p4], bz = Pz[p2] - Pz[p4];
    const double nx = ay * bz - az * by;
    const double ny = az * bx - ax * bz;
    const double nz = ax * by - ay * bx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    Fareas[f] = len / 2.0;
    // The tiny term keeps a face of zero area from dividing by zero; it ends with a zero vector
    // instead of a unit normal.
    Fvecx[f] = nx / (len + 1e-20);
    Fvecy[f] = ny / (len + 1e-20);
    Fvecz[f] = nz / (len + 1e-20);
    // Half the cross product without normalising: the signed areas of the face projected along x,
    // y and z.
    Fax[f] = nx / 2.0;
    Fay[f] = ny / 2.0;
    Faz[f] = nz / 2.0;

    // Mean height of a lateral face: its corners run bottom-top-top-bottom
    // (south, north) or bottom-bottom-top-top (east, west).
    const double depthSN = (Pz[p2] + Pz[p3] - Pz[p1] - Pz[p4]) / 2.0;
    const double depthEW = (Pz[p3] + Pz[p4] - Pz[p1] - Pz[p2]) / 2.0;

    // Side seen from Fcell1; later matches overwrite earlier ones. Far cell and
    // distance are cleared when the face is none of the cell's faces, so that
    // no stale cell number of an earlier grid survives.
    int type = 0, far = 0;
    double dist = 0;
    const int c1 = Fcell1[f];
    // The code says which side of the cell the face is: 1 south, 2 east, 3 north, 4 west, 5
    // bottom, 6 top. The far cell is the neighbour on the opposite side of that cell, so for a
    // south face it is the north neighbour. The distance is the half size of the cell across the
    // face.
    if (isCell(c1)) {
        if (Csurfs[c1] == f) { type = 1; far = Ccelln[c1]; dist = Cjdist[c1]; Fdepth[f] = depthSN; }
        if (Csurfe[c1] == f) { type = 2; far = Ccellw[c1]; dist = Cidist[c1]; Fdepth[f] = depthEW; }
        if (Csurfn[c1] == f) { type = 3; far = Ccells[c1]; dist = Cjdist[c1]; Fdepth[f] = depthSN; }
        if (Csurfw[c1] == f) { type = 4; far = Ccelle[c1]; dist = Cidist[c1]; Fdepth[f] = depthEW; }
        if (Csurfb[c1] == f) { type = 5; far = Ccellt[c1]; dist = Ckdist[c1]; Fdepth[f] = 0; }
        if (Csurft[c1] == f) { type = 6; far = Ccellb[c1]; dist = Ckdist[c1]; Fdepth[f] = 0; }
    }
    // Code 0 marks an empty side. connectedFacePairs uses it to choose the side to fill, and
    // faceFlag and the Fsign rule in metric test these codes too.
    Ftype1[f] = type;
    Fcell11[f] = far;
    Fdist1[f] = dist;

    type = 0;
    far = 0;
    dist = 0;
    const int c2 = Fcell2[f];
    if (isCell(c2)) {
        if (Csurfs[c2] == f) { type = 1; far = Ccelln[c2]; dist = Cjdist[c2]; }
        if (Csurfe[c2] == f) { type = 2; far = Ccellw[c2]; dist = Cidist[c2]; }
        if (Csurfn[c2] == f) { type = 3; far = Ccells[c2]; dist = Cjdist[c2]; }
        if (Csurfw[c2] == f) { type = 4; far = Ccelle[c2]; dist = Cidist[c2]; }
        if (Csurfb[c2] == f) { type = 5; far = Ccellt[c2]; dist = Ckdist[c2]; }
        if (Csurft[c2] == f) { type = 6; far = Ccellb[c2]; dist = Ckdist[c2]; }
    }
    Ftype2[f] = type;
    Fcell22[f] = far;
    Fdist2[f] = dist;
}

// Triangle cells (F 235 2, 3, 22).
void triangleCells(int option) {
    if (!Ctrekant) return;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ctrekant[c] == 0) continue;
        // Only lateral faces with a neighbour cell behind them are doubled; faces at a wall keep
        // their area.
        if (option == 2) {
            if (Ccelle[c] > 0 && isFace(Csurfe[c])) Fareas[Csurfe[c]] *= 2.0;
            if (Ccelln[c] > 0 && isFace(Csurfn[c])) Fareas[Csurfn[c]] *= 2.0;
            if (Ccells[c] > 0 && isFace(Csurfs[c])) Fareas[Csurfs[c]] *= 2.0;
            if (Ccellw[c] > 0 && isFace(Csurfw[c])) Fareas[Csurfw[c]] *= 2.0;
        } else if (option == 3) {
            Cvol[c] *= 2.0;
        } else if (option == 22) {
            // The larger of two opposite faces counts, so a side that has shrunk to a line does
            // not reduce the section. With 0 on the west and 4 on the east, Careax becomes 4.
            Careax[c] = std::max(Fareas[Csurfe[c]], Fareas[Csurfw[c]]);
            Careay[c] = std::max(Fareas[Csurfs[c]], Fareas[Csurfn[c]]);
        }
    }
}

// Side lists of the non-conformal column grid (F 137): the faces of the
// listed neighbour cells name the shallower column's top cell.
void nonConformalSides() {
    // The count and list arrays are needed together; if one is missing, the sides found by
    // computeFace stand.
    if (!CnoEast || !CnoWest || !CnoNorth || !CnoSouth || !CnbEast || !CnbWest || !CnbNorth || !CnbSouth) return;
    const int maxList = std::max(nk, 0);  // a list holds at most nk entries
    for (int c = 1; c <= NoCells; ++c) {
        if (CnoEast[c] > 0) {
            const int count = std::min(CnoEast[c], maxList);
            for (int k = 0; k < count; ++k) {
                // Only the first entry of the list is read and the rest are taken as consecutive
                // cell numbers. A first cell of 40 with a count of 3 gives 40, 41 and 42, so the
                // cells of a column must be numbered without gaps.
                const int n = CnbEast[c][0] + k;
                if (!isCell(n) || !isFace(Csurfw[n])) continue;
                const int w = Csurfw[n];
                // Cell c becomes the first side of these west faces. Seen from c each of them is
                // its east side, hence code 2, the west neighbour as far cell and c's own half
                // size as distance, just as computeFace would store them.
                Fcell1[w] = c;
                Fdist1[w] = Cidist[c];
                Fcell11[w] = Ccellw[c];
                Ftype1[w] = 2;
            }
            const int e = Ccelle[c];
            if (isCell(e) && isFace(Csurfw[e])) Fdist2[Csurfw[e]] = Cidist[e];
        }
        if (CnoWest[c] > 0) {
            const int count = std::min(CnoWest[c], maxList);
            for (int k = 0; k < count; ++k) {
                const int n = CnbWest[c][0] + k;
                if (!isCell(n) || !isFace(Csurfe[n])) continue;
                const int e = Csurfe[n];
                // For neighbours to the west and south c takes the second side, so Fcell1 stays
                // the cell on the lower i or j side. The Fsign rule in metric relies on the codes
                // that follow from this.
                Fcell2[e] = c;
                Fdist2[e] = Cidist[c];
                Fcell22[e] = Ccelle[c];
                Ftype2[e] = 4;
            }
            const int w = Ccellw[c];
            if (isCell(w) && isFace(Csurfe[w])) Fdist1[Csurfe[w]] = Cidist[w];
        }
        if (CnoNorth[c] > 0) {
            const int count = std::min(CnoNorth[c], maxList);
            for (int k = 0; k < count; ++k) {
                const int n = CnbNorth[c][0] + k;
                if (!isCell(n) || !isFace(Csurfs[n])) continue;
                const int s = Csurfs[n];
                Fcell1[s] = c;
                Fdist1[s] = Cjdist[c];
                Fcell11[s] = Ccells[c];
                Ftype1[s] = 3;
            }
            const int nn = Ccelln[c];
            if (isCell(nn) && isFace(Csurfs[nn])) Fdist2[Csurfs[nn]] = Cjdist[nn];
        }
        if (CnoSouth[c] > 0) {
            const int count = std::min(CnoSouth[c], maxList);
            for (int k = 0; k < count; ++k) {
                const int n = CnbSouth[c][0] + k;
                if (!isCell(n) || !isFace(Csurfn[n])) continue;
                const int s = Csurfn[n];
                Fcell2[s] = c;
                Fdist2[s] = Cjdist[c];
                Fcell22[s] = Ccelln[c];
                Ftype2[s] = 1;
            }
            const int ss = Ccells[c];
            if (isCell(ss) && isFace(Csurfn[ss])) Fdist1[Csurfn[ss]] = Cjdist[ss];
        }
    }
}

// Steep faces between two cells tilt towards the mean slope of the two cells'
// top faces (F 230 = 1).
void tiltSteepFaces() {
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        // Written as a negated comparison so that a NaN normal is skipped too. Both cells must
        // exist, because the slope is taken from both of their top faces.
        if (!(Fvecz[f] < 0.01) || !isCell(c1) || !isCell(c2)) continue;
        // The mean vertical part of the two top normals becomes w, and s = sqrt(1 - w * w) is the
        // matching slope. With w = 0.8, s is 0.6, and a face normal of (1, 0, 0) becomes about
        // (0.857, 0, 0.514). Level top faces give s = 0, so an exactly vertical face stays as it
        // is. The max guards the root when rounding lifts w slightly above 1.
        const double w = (Fvecz[Csurft[c1]] + Fvecz[Csurft[c2]]) / 2.0;
        const double s = std::sqrt(std::max(0.0, 1.0 - w * w));
        const double len = std::sqrt(Fvecx[f] * Fvecx[f] + Fvecy[f] * Fvecy[f] + s * s);
        if (!(len > 0)) continue;
        Fvecx[f] /= len;
        Fvecy[f] /= len;
        Fvecz[f] = s / len;
        // The area itself is unchanged; only its split over the three directions follows the
        // tilted normal.
        Fax[f] = Fareas[f] * Fvecx[f];
        Fay[f] = Fareas[f] * Fvecy[f];
        Faz[f] = Fareas[f] * Fvecz[f];
    }
}

// Connected face pairs: each face of a pair takes the other's occupied side
// (side code, far cell, distance) on its empty side.
void connectedFacePairs() {
    if (!ConnectingSurfaces) return;
    // The smaller of the stored count and one less than the F 65 5th value limits the loop, so the
    // last row read stays below that value.
    const int entries = std::min(NoConnections, Fint(65, 5) - 1);
    for (int e = 1; e <= entries; ++e) {
        const int f1 = ConnectingSurfaces[e][0], f2 = ConnectingSurfaces[e][1];
        if (!isFace(f1) || !isFace(f2)) continue;
        // The occupied sides of both faces are copied before anything is written, since filling f1
        // from f2 must not alter what f2 then receives. Fcell1 and Fcell2 are not touched, so for
        // two faces at the edge of the grid faceFlag still sees only one cell each.
        const bool side1Of1 = Ftype1[f1] != 0;
        const int type1 = side1Of1 ? Ftype1[f1] : Ftype2[f1];
        const int far1 = side1Of1 ? Fcell11[f1] : Fcell22[f1];
        const double dist1 = side1Of1 ? Fdist1[f1] : Fdist2[f1];
        const bool side1Of2 = Ftype1[f2] != 0;
        const int type2 = side1Of2 ? Ftype1[f2] : Ftype2[f2];
        const int far2 = side1Of2 ? Fcell11[f2] : Fcell22[f2];
        const double dist2 = side1Of2 ? Fdist1[f2] : Fdist2[f2];
        if (side1Of1) {
            Ftype2[f1] = type2;
            Fcell22[f1] = far2;
            Fdist2[f1] = dist2;
        } else {
            Ftype1[f1] = type2;
            Fcell11[f1] = far2;
            Fdist1[f1] = dist2;
        }
        if (Ftype1[f2] != 0) {
            Ftype2[f2] = type1;
            Fcell22[f2] = far1;
            Fdist2[f2] = dist1;
        } else {
            Ftype1[f2] = type1;
            Fcell11[f2] = far1;
            Fdist1[f2] = dist1;
        }
    }
}

// The first rule that matches decides, so the order matters. A face between two cells gets 1
// whatever F 70 says. With F 70 = 0, an uncovered top face gets 0 and a bed face gets -1; with F
// 70 = 5 it is the reverse.
int faceFlag(int f, int f70, double smallArea) {
    const bool inner = Fcell1[f] > 0 && Fcell2[f] > 0;
    if (inner) return 1;
    const bool surface = Ftype1[f] == 6 && Fcell2[f] == 0;
    if (f70 == 5) return surface ? -1 : 0;
    if (surface && f70 != 4) return 0;
    if (Ftype2[f] == 5 && Fcell1[f] == 0) return -1;
    // This comes after the bed test, so a small bed face keeps -1 and only the remaining edge
    // faces are passed to smallFaceFlag.
    if (Fareas[f] < smallArea) return smallFaceFlag(f);
    if (f70 == 0 || f70 == 3 || f70 == 4) return -1;
    if (f70 == 1 && Ftype1[f] == 0 && Ftype2[f] == 5) return -1;
    return 0;
}

// Partitioned run (F 308): the west and east sides of block 1 are open.
void openPartitionSides() {
    if (!zval || NoBlocks < 1) return;
    const BlockRecord& r = BlockTable[1];
    // The block limits are used directly as indexes into zval, so a block that reaches outside the
    // structured arrays is left alone.
    if (r.istart < 0 || r.iend > ni + 1 || r.jstart < 0 || r.jend > nj + 1) return;
    for (int side = 0; side < 2; ++side) {
        const int i = side == 0 ? r.istart : r.iend;
        const int* faces = side == 0 ? Csurfw : Csurfe;
        for (int j = r.jstart; j <= r.jend; ++j) {
            // Level 0 of zval holds the number of the column's bottom cell, stored as a double. A
            // column without cells holds no valid number and the walk upwards does not start.
            int c = static_cast<int>(zval[i][j][0]);
            for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) {
                const int f = faces[c];
                // Only negative flags are raised to 0, so flow faces (1) and the small faces
                // marked 2 keep their flags.
                if (isFace(f) && Fflagflow[f] < 0) Fflagflow[f] = 0;
            }
        }
    }
}

// Small faces between two cells are cut (F 159 5th 5 or 6): the two cells
// lose each other as neighbours and the face carries no flow.
void cutSmallFaces(double smallArea) {
    // Removes the link through the face, which is the side the code names: code 1 is the cell's
    // south face, so its south neighbour goes. Bottom and top faces and empty sides give false,
    // and the caller then leaves them connected.
    auto cutSide = [](int c, int type) {
        switch (type) {
        case 1: Ccells[c] = 0; return true;
        case 2: Ccelle[c] = 0; return true;
        case 3: Ccelln[c] = 0; return true;
        case 4: Ccellw[c] = 0; return true;
        default: return false;
        }
    };
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (!(Fareas[f] < smallArea) || !isCell(Fcell1[f]) || !isCell(Fcell2[f])) continue;
        if (cutSide(Fcell1[f], Ftype1[f])) {
            Fflagflow[f] = 0;
            Fcell1[f] = 0;
        }
        if (cutSide(Fcell2[f], Ftype2[f])) {
            Fflagflow[f] = 0;
            Fcell2[f] = 0;
        }
    }
}

int interfaceEntries() {
    if (!InterfaceFace || !InterfaceBlock) return 0;
    // One less than the F 65 4th value caps the stored count, and the outer max turns a negative
    // limit into no entries.
    return std::max(0, std::min(NoInterfaceFaces, Fint(65, 4) - 1));
}

// Interface faces carry no flow, except bed faces of interpolated blocks.
void interfaceFaceFlags() {
    const int entries = interfaceEntries();
    for (int e = 1; e <= entries; ++e) {
        const int f = InterfaceFace[e];
        if (!isFace(f)) continue;
        const int b = InterfaceBlock[e];
        // A block number outside the table counts as not interpolated, so its face is closed like
        // the others.
        const bool interpolated = b >= 0 && b < BlockTableSize && BlockTable[b].interpolate == 1;
        if ((Ftype1[f] == 5 || Ftype2[f] == 5) && interpolated) continue;
        Fflagflow[f] = 0;
    }
}

// Level of each discharge face counted in cells from the bed (1 for a bed cell).
void dischargeFaceLevels() {
    if (!DischargeGroups) return;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        DischargeGroup& grp = DischargeGroups[g];
        const int faces = std::min(grp.surfno, MaxGroupFaces);
        for (int k = 0; k < faces; ++k) {
            const int f = grp.surflist[k];
            if (!isFace(f)) {
                grp.surflevel[k] = 0;
                continue;
            }
            // A face at the edge of the grid has a cell on one side only, and either side may be
            // the empty one.
            int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
            int level = 0;
            // Counts the cell itself and every cell below it: a bed cell gives 1, a cell with two
            // cells under it gives 3, and a face without a cell gives 0. The bound stops a
            // circular link.
            for (; isCell(c) && level < NoCells; c = Ccellb[c]) ++level;
            grp.surflevel[k] = level;
        }
    }
}

// Cells of block 1 that supply the values of each interface face.
void interfaceSources() {
    const int entries = interfaceEntries();
    if (entries < 1 || !InterfaceSourceCells || !InterfaceVectors || NoBlocks < 1) return;
    // The candidates are the cells of block 1 only, clipped so that a wrong range in the block
    // table cannot lead outside the cell arrays.
    const int first = std::max(1, BlockTable[1].cellstart);
    const int last = std::min(NoCells, BlockTable[1].cellend);
    const bool topSearch = Fint(241) > 0;
    for (int e = 1; e <= entries; ++e) {
        int* src = InterfaceSourceCells[e];
        // No slot keeps a cell number of an earlier grid: 0 means no source.
        for (int k = 0; k < 4; ++k) {
            src[k] = 0;
            for (int d = 0; d < 3; ++d) InterfaceVectors[e][k][d] = 0.0;
        }
        const int f = InterfaceFace[e];
        if (!isFace(f)) continue;
        const int p[4] = {Fpoint1[f], Fpoint2[f], Fpoint3[f], Fpoint4[f]};
        const double xf = (Px[p[0]] + Px[p[1]] + Px[p[2]] + Px[p[3]]) / 4.0;
        const double yf = (Py[p[0]] + Py[p[1]] + Py[p[2]] + Py[p[3]]) / 4.0;
        const double zf = (Pz[p[0]] + Pz[p[1]] + Pz[p[2]] + Pz[p[3]]) / 4.0;

        // With F 241 set, a face on top of its cell takes just one source, the nearest cell centre
        // above the face. Slots 1 to 3 stay 0.
        if (topSearch && Ftype1[f] == 6) {
            double best = 1e30;
            for (int c = first; c <= last; ++c) {
                if (!(Czcenter[c] > zf)) continue;
                const double dx = Cxcenter[c] - xf, dy = Cycenter[c] - yf, dz = Czcenter[c] - zf;
                const double d = dx * dx + dy * dy + dz * dz;
                if (d < best) {
                    best = d;
                    src[0] = c;
                }
            }
        } else {
            // The sources must lie on the side of the face away from its own cell. If the first
            // side is occupied that is the positive direction of the normal, otherwise the
            // negative one.
            const bool outerIsPositive = Fcell1[f] != 0;
            // Each pass scans the whole block for the nearest cell not chosen before, so slot 0
            // holds the nearest column and slot 3 the fourth. When fewer than four columns
            // qualify, the remaining slots stay 0.
            for (int k = 0; k < 4; ++k) {
                double best = 1e30;
                for (int c = first; c <= last; ++c) {
                    // Only cells with nothing above them are compared, so each column takes part
                    // once and the four sources come from four different columns.
                    if (Ccellt[c] != 0) continue;
                    bool taken = false;
                    for (int m = 0; m < k; ++m) taken = taken || src[m] == c;
                    if (taken) continue;
                    const double dx = Cxcenter[c] - xf, dy = Cycenter[c] - yf;
                    const double along = dx * Fvecx[f] + dy * Fvecy[f];
                    if (outerIsPositive ? !(along > 0) : !(along < 0)) continue;
                    const double d = dx * dx + dy * dy;
                    if (d < best) {
                        best = d;
                        src[k] = c;
                    }
                }
            }
            // Down each source column to the cell nearest the face's level.
            for (int k = 0; k < 4; ++k) {
                if (src[k] == 0) continue;
                // The search starts at the top cell, and a lower one replaces it only when
                // strictly nearer in height. A face at level 2 with cell centres at 5, 3 and 1
                // takes the cell at 3, since the one at 1 is equally near.
                int chosen = src[k];
                double best = std::fabs(Czcenter[chosen] - zf);
                int c = Ccellb[chosen];
                for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellb[c]) {
                    const double d = std::fabs(Czcenter[c] - zf);
                    if (d < best) {
                        best = d;
                        chosen = c;
                    }
                }
                src[k] = chosen;
            }
        }

        for (int k = 0; k < 4; ++k) {
            const int s = src[k];
            if (s == 0) continue;
            // Unit vector from the face centre to the source cell, computed after the walk down
            // because that may have changed the cell. The small term under the root gives a zero
            // vector, not 0 / 0, if the two centres coincide.
            const double dx = Cxcenter[s] - xf, dy = Cycenter[s] - yf, dz = Czcenter[s] - zf;
            const double len = std::sqrt(dx * dx + dy * dy + dz * dz + 1e-20);
            InterfaceVectors[e][k][0] = dx / len;
            InterfaceVectors[e][k][1] = dy / len;
            InterfaceVectors[e][k][2] = dz / len;
        }
    }
}

// ---- statistics ----

[[noreturn]] void cellvolUnopenable() { fatalStatus(-3, "cannot open file 'cellvol' "); }

// Class of a level, or -1 when it lies outside the 101 classes.
int levelClass(double z, double lowest, double width) {
    // A grid with no cells or no height range has no usable width, and every level is then
    // refused.
    if (!(width > 0)) return -1;
    // The small shift keeps a level on a class limit from falling into the class below through
    // rounding. With lowest 10 and width 0.5, level 12 gives 4.000001 and class 4. The highest
    // level gives 100.000001, which is why there are 101 classes and not 100.
    const double v = (z - lowest) / width + 1e-6;
    if (!(v >= 0) || v >= LevelClasses) return -1;
    return static_cast<int>(v);
}

void writeClasses(std::FILE* f, const long* counts, double lowest, double width) {
    for (int n = 0; n < LevelClasses; ++n)
        std::fprintf(f, "%lf %lf\n", n * width + lowest, static_cast<double>(counts[n]));
}

// Level statistics of the bed cells and of the geodata points (F 212 = 12).
void writeCellvol() {
    double lowest = 10000, highest = -100000;
    for (int c = 1; c <= NoCells; ++c) {
        // The range runs from the lowest cell bottom (centre minus half height) to the highest
        // cell centre. With lowest 10 and highest 60 a class is 0.5 wide. Without cells the start
        // values remain, the width is negative and nothing is counted.
        lowest = std::min(lowest, Czcenter[c] - Ckdist[c]);
        highest = std::max(highest, Czcenter[c]);
    }
    const double width = (highest - lowest) / 100.0;

    long counts[LevelClasses] = {};
    long outside = 0;
    for (int c = 1; c <= NoCells; ++c) {
        // Only the cell at the foot of each column is counted, by the level of its underside.
        if (Ccellb[c] != 0) continue;
        const int n = levelClass(Czcenter[c] - Ckdist[c], lowest, width);
        if (n < 0) {
            // Levels refused for lack of a width are not counted as outside, so a flat grid does
            // not trigger the message at the end.
            if (width > 0) ++outside;
            continue;
        }
        ++counts[n];
    }
    {
        // The bed cell classes are written and the file closed before the geodata file is opened,
        // so they are already on disk if that file is refused.
        OutputFile out("cellvol", "w");
        if (!out) cellvolUnopenable();
        writeClasses(out.get(), counts, lowest, width);
        out.close();
    }

    // The geodata part is optional: when no file is returned, cellvol holds the bed cell classes
    // only.
    if (InputFile file = openCaseFile("geodata", GeodataRefusal)) {
        std::FILE* geo = file.get();
        long points = 0;
        long geoCounts[LevelClasses] = {};
        const double scale = Freal(225, 1), offset = Freal(225, 2);
        LetteredScanner scan(geo, "EZ", 500000000L, geodataLines("geodata"));
        // The points by the strict rule of the case files, as the bed
        // interpolation reads them: a value that is not a finite number as
        // typed, or a point short of a value, refuses the file with its line.
        CaseRecord record(geo, "geodata", GeodataRefusal, RecordSpan::Lines);
        record.recordLetters(GeodataLetters);
        for (int letter = scan.next(); letter == 'E'; letter = scan.next()) {
            if (scan.wordFollows()) break;  // a word beginning with E ends the points
            double v[3];
            readGeodataPoint(record, v);
            const double z = v[2];
            ++points;
            // The F 225 scale and offset are applied before the level is classed, so the points
            // are compared with the grid in the same units.
            const int n = levelClass(z * scale + offset, lowest, width);
            if (n < 0) {
                if (width > 0) ++outside;
                continue;
            }
            ++geoCounts[n];
        }
        file.reset();
        OutputFile out("cellvol", "a");
        if (!out) cellvolUnopenable();
        std::fprintf(out.get(), "No. points used in geodata file: %ld\n", points);
        writeClasses(out.get(), geoCounts, lowest, width);
        out.close();
    }
    if (outside > 0) logPrintf("cellvol: %ld points outside the level classes were not counted\n", outside);
}

void logVerticalSize() {
    // Cdzdk is the full cell height, unlike the half sizes in Cidist and its like. The checks in
    // metric have already made sure it is positive in each cell, so 0 is a valid start for the
    // largest value.
    double largest = 0, smallest = 1e7, sum = 0;
    for (int c = 1; c <= NoCells; ++c) {
        largest = std::max(largest, Cdzdk[c]);
        smallest = std::min(smallest, Cdzdk[c]);
        sum += Cdzdk[c];
    }
    const double mean = NoCells > 0 ? sum / NoCells : 0.0;
    logPrintf("Vertical cell size: Max: %lf, Min: %lf, Average: %lf m\n\n", largest, smallest, mean);
}

void logAspectRatio() {
    double sum = 0;
    // All three sizes are halves, so the factor cancels. A cell 10 m by 10 m and 0.5 m high gives
    // 0.25 / sqrt(5 * 5) = 0.05.
    for (int c = 1; c <= NoCells; ++c) sum += Ckdist[c] / std::sqrt(Cidist[c] * Cjdist[c] + 1e-20);
    logPrintf("Average cell height/width = %lf\n", NoCells > 0 ? sum / NoCells : 0.0);
}

// ---- nested mapping ----

bool isNestedBlock(int b) { return BlockTable[b].nested > 0; }

// First and last cell of a block, clipped to the grid.
void blockCells(int b, int& first, int& last) {
    // An empty or wholly invalid range gives last below first, and the loops of the callers then
    // do nothing.
    first = std::max(1, BlockTable[b].cellstart);
    last = std::min(NoCells, BlockTable[b].cellend);
}

int lastBlock() { return std::min(NoBlocks, MaxBlocks); }

// Nearest parent-level cell of c within the bound, 0 when none.
int nearestParent(int c, int level, double bound) {
    // The bound is a squared distance and shrinks with every hit, so the last hit is the nearest
    // cell. A cell exactly at the bound is not taken, and of two equally near cells the first
    // found stays.
    int parent = 0;
    const double x = Cxcenter[c], y = Cycenter[c], z = Czcenter[c];
    // The last block of the table is not searched.
    for (int k = 1; k < lastBlock(); ++k) {
        if (BlockTable[k].nested != level) continue;
        int first, last;
        blockCells(k, first, last);
        for (int p = first; p <= last; ++p) {
            const double dx = Cxcenter[p] - x, dy = Cycenter[p] - y, dz = Czcenter[p] - z;
            const double d = dx * dx + dy * dy + dz * dz;
            if (d < bound) {
                bound = d;
                parent = p;
            }
        }
    }
    return parent;
}

void mapNestedCellsSerial() {
    for (int b = 1; b <= lastBlock(); ++b) {
        if (!isNestedBlock(b)) continue;
        const int level = BlockTable[b].nested - 1;
        int first, last;
        blockCells(b, first, last);
        for (int c = first; c <= last; ++c) {
            // The search bound grows with the cell: the sum of the squared full sizes, the height
            // weighted by ten. A cell of 10 by 10 by 1 m gives 100 + 100 + 10 = 210, so a parent
            // centre must lie within about 14.5 m.
            const double di = 2.0 * Cidist[c], dj = 2.0 * Cjdist[c], dk = 2.0 * Ckdist[c];
            Cparent[c] = nearestParent(c, level, di * di + dj * dj + 10.0 * (dk * dk));
        }
    }
}

// Bottom cell of the column of bed cell b, 0 when it has none or lies outside the grid.
int columnBottom(int b) {
    if (!isBedCell(b) || !zval || !Bkooi || !Bkooj) return 0;
    const int i = Bkooi[b], j = Bkooj[b];
    if (i < 0 || i > ni + 1 || j < 0 || j > nj + 1) return 0;
    const int c = static_cast<int>(zval[i][j][0]);
    return isCell(c) ? c : 0;
}

void setColumnParent(int bottom, int parent) {
    for (int c = bottom, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) Cparent[c] = parent;
}

// Works by columns instead of searching all cells: the bed cell's parent column and its neighbours
// are compared in plan, then the cells are matched by height. Unlike nearestParent there is no
// distance limit, so a column with a parent column gets a parent for every cell.
void mapNestedCellsByBedCells() {
    int firstBed = 0, lastBed = -1;
    bool any = false;
    for (int b = 1; b <= lastBlock(); ++b) {
        if (!isNestedBlock(b)) continue;
        // The bed cells of all nested blocks are merged into one span. Blocks with bed cells 20 to
        // 30 and 50 to 60 give 20 to 60, so 31 to 49 are visited too and are treated by their own
        // Bparent entry.
        firstBed = any ? std::min(firstBed, BlockTable[b].bedstart) : BlockTable[b].bedstart;
        lastBed = any ? std::max(lastBed, BlockTable[b].bedend) : BlockTable[b].bedend;
        any = true;
    }
    if (!any) return;
    firstBed = std::max(firstBed, 1);
    lastBed = static_cast<int>(std::min<long>(lastBed, bedCellCapacity() - 1));

    for (int b = firstBed; b <= lastBed; ++b) {
        const int own = columnBottom(b);
        if (own == 0) continue;
        // A bed cell without a parent, or whose parent column holds no
        // cells, gives its cells no parent.
        const int parentBed = Bparent ? Bparent[b] : 0;
        const int P = parentBed > 0 ? columnBottom(parentBed) : 0;
        if (P == 0) {
            setColumnParent(own, 0);
            continue;
        }
        const int north = Ccelln[P], east = Ccelle[P];
        // The diagonal neighbour is reached over the north cell, or over the east cell when that
        // way is closed by a missing neighbour.
        int northEast = isCell(north) ? Ccelle[north] : 0;
        if (northEast == 0 && isCell(east)) northEast = Ccelln[east];
        const int candidates[4] = {P, north, east, northEast};
        int chosen = 0;
        double best = 0;
        for (int k = 0; k < 4; ++k) {
            const int q = candidates[k];
            double d = 1e30;
            if (isCell(q)) {
                const double dx = Cxcenter[q] - Cxcenter[own], dy = Cycenter[q] - Cycenter[own];
                d = dx * dx + dy * dy;
            }
            // The parent column itself is taken unconditionally at k = 0, and missing neighbours
            // carry 1e30, so the choice always ends on a valid cell.
            if (k == 0 || d < best) {
                best = d;
                chosen = q;
            }
        }
        // A neighbour link from the bottom of one column can end higher up in a deeper column, so
        // the comparison must start from that column's own bottom.
        const int chosenBottom = bottomCell(chosen);
        for (int c = own, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
            int parent = 0;
            double nearest = 0;
            for (int q = chosenBottom, s = 0; isCell(q) && s < NoCells; q = Ccellt[q], ++s) {
                const double d = std::fabs(Czcenter[q] - Czcenter[c]);
                // The first cell is always accepted, and a later one must be strictly nearer in
                // height, so of two equally near cells the lower one becomes the parent.
                if (parent == 0 || d < nearest) {
                    nearest = d;
                    parent = q;
                }
            }
            Cparent[c] = parent;
        }
    }
}

}  // namespace

// Decides the flag of a small edge face from the foot of its column. If the bottom cell has a
// neighbour on the side of the face, the flag is 2, otherwise 0. So a small east face of the third
// cell up gets 2 when the column has an east neighbour at the bottom. Faces of a bottom cell
// itself get 0.
int smallFaceFlag(int f) {
    const int c1 = Fcell1[f];
    if (isCell(c1) && Ccellb[c1] > 0) {
        const int b = bottomCell(c1);
        if (Ftype1[f] == 2) return Ccelle[b] > 0 ? 2 : 0;
        if (Ftype1[f] == 3) return Ccelln[b] > 0 ? 2 : 0;
    }
    const int c2 = Fcell2[f];
    if (isCell(c2) && Ccellb[c2] > 0) {
        const int b = bottomCell(c2);
        // The second side is checked for south and west faces and the first side for east and
        // north, which matches the way computeFace and nonConformalSides place the cells around a
        // face.
        if (Ftype2[f] == 1) return Ccells[b] > 0 ? 2 : 0;
        if (Ftype2[f] == 4) return Ccellw[b] > 0 ? 2 : 0;
    }
    return 0;
}

void mapNestedCellsBlock(int block) {
    // Besides the missing array, a block number outside the table is refused, because the function
    // can be called from outside for a single block.
    if (!Cparent || block < 1 || block > lastBlock()) return;
    const int level = BlockTable[block].nested - 1;
    int first, last;
    blockCells(block, first, last);
    if (last < first) return;
    const int threads = std::max(1, Fint(206));
#pragma omp parallel num_threads(threads)
    {
        // Contiguous shares, the first (count mod threads) one cell longer.
        const int t = omp_get_thread_num(), team = omp_get_num_threads();
        // The split uses the actual team size, which may be smaller than the number asked for.
        // Each thread writes Cparent only for its own cells and reads just the geometry, so no
        // locking is needed.
        const int count = last - first + 1;
        const int share = count / team, extra = count % team;
        // Ten cells from number 1 on four threads give share 2 and extra 2: the threads take 1-3,
        // 4-6, 7-8 and 9-10. For t = 2, begin is 1 + 4 + 2 = 7 and end is 8.
        const int begin = first + t * share + std::min(t, extra);
        const int end = begin + share + (t < extra ? 1 : 0) - 1;
        for (int c = begin; c <= end; ++c) {
            const double di = 2.0 * Cidist[c], dj = 2.0 * Cjdist[c], dk = 2.0 * Ckdist[c];
            Cparent[c] = nearestParent(c, level, di * di + dj * dj + dk * dk);
        }
    }
}

void mapNestedCells() {
    if (!Cparent) return;
    // Grids with bed cells use the column method. The others search all parent cells, in parallel
    // when F 206 is set and the F 269 2nd value is not 1, otherwise serially.
    if (NoBedCells > 0) {
        mapNestedCellsByBedCells();
        return;
    }
    if (Fint(206) != 0 && Fint(269, 2) != 1) {
        for (int b = 1; b <= lastBlock(); ++b)
            if (isNestedBlock(b)) mapNestedCellsBlock(b);
        return;
    }
    mapNestedCellsSerial();
}

void metric() {
    if (Fint(521) == 1) logPrintf("In start of metric %d\n", MetricComputed);
    // The geometry is kept until MetricComputed is reset, so code that moves grid points must
    // clear the flag before calling again, unless F 523 forces a new computation each time.
    if (MetricComputed == 1 && Fint(523) == 0) return;
    // Nothing to compute before the grid arrays exist.
    if (!Px || !Cpoint1 || !Cdxdi || !Fareas || !Fpoint1) return;

    for (int c = 1; c <= NoCells; ++c) {
        computeCell(c);
        // The two stop functions do not return, so their cases need no break. Each cell is checked
        // before the next one is computed, and no face is built on a degenerate cell.
        switch (checkCell(c)) {
        case CellSound: break;
        case CellZeroVolume: stopZeroVolume(c);
        case CellSkewed: stopSkewed(c);
        case CellNegativeHeight:
            haltNegativeHeight(c);
            // Reached only when the halt returned. The flag stays cleared so that the next call
            // computes everything anew, since the faces have not been updated.
            MetricComputed = 0;
            return;
        }
    }

    // A separate pass after all cells, because a face reads the half sizes of the cells on both of
    // its sides.
    for (int f = 1; f <= NoSurfaces; ++f) computeFace(f);

    const int f235 = Fint(235);
    // These adjustments must come before the flags: they change the areas, side codes and cell
    // numbers that faceFlag compares.
    if (f235 == 2 || f235 == 3 || f235 == 22) triangleCells(f235);
    if (Fint(137) > 0) nonConformalSides();
    if (Fint(230) == 1) tiltSteepFaces();
    connectedFacePairs();

    const int f70 = Fint(70);
    const double smallArea = Freal(193);
    for (int f = 1; f <= NoSurfaces; ++f) {
        Fflagflow[f] = faceFlag(f, f70, smallArea);
        // The sign is 1 when the second cell sees the face as its south, west or bottom side, that
        // is, when it lies on the higher side of the face. All other faces get -1, those with an
        // empty second side included.
        Fsign[f] = (Ftype2[f] == 1 || Ftype2[f] == 4 || Ftype2[f] == 5) ? 1 : -1;
    }

    // The steps from here to the interface faces overwrite single flags, so they must follow the
    // loop that sets all of them. cutSmallFaces also clears cell numbers that faceFlag would need.
    if (Fint(308) > 0) openPartitionSides();
    if (Fint(159, 5) == 5 || Fint(159, 5) == 6) cutSmallFaces(smallArea);
    if (NoInterfaceFaces > 0) interfaceFaceFlags();
    if (Fint(174, 1) != 0 || InflowFileRows > 0) dischargeFaceLevels();
    if (NoInterfaceFaces >= 1 && !(Fint(126) > 0)) interfaceSources();

    if (Cparent) {
        // Cleared for all cells first, because the mapping writes only the cells of nested blocks
        // or their bed cell span. A parent from an earlier grid would otherwise survive in the
        // others.
        for (int c = 1; c <= NoCells; ++c) Cparent[c] = 0;
        const int f261 = Fint(261, 1);
        if (Freal(66) > 1e-8 || (f261 > 0 && f261 != 10) || Fint(238, 1) == 4) mapNestedCells();
    }

    switch (Fint(212)) {
    case 12: writeCellvol(); break;
    case 15: logVerticalSize(); break;
    case 16: logAspectRatio(); break;
    default: break;
    }

    // The face rules above made every side face at the grid's edge a wall or
    // an open boundary, the faces of the discharge groups too. Every grid
    // that is made, read or rebuilt has its geometry computed here, so here
    // its groups get their faces on it (a grid made anew: placed from their
    // side points; one read as saved: the faces saved with it) and those
    // faces become flow faces again. Left to the paths, a grid read by letter
    // U kept its inflow and outflow faces under wall laws, and one rebuilt by
    // letter R on the levels of "bedres" with another cell count kept the
    // face numbers of the grid before: the flow on it diverged in its second
    // iteration.
    renewDischargeFaces(GridRegenerated == 1);
    // Set only when every step has run; the early returns above leave the geometry marked as not
    // computed.
    MetricComputed = 1;
    if (Fint(521) == 1) logPrintf("End metric\n");
}
