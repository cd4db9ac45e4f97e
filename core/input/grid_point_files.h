// The grid point files read after a saved grid: "koordina" (plan position,
// bed and water level per grid point), the lowest non-erodible bed from
// "koomink" or "koomin" (or from F 41 / F 42 / F 375 / 10 m without either),
// and the fixed grid points of a partitioned run.
//
// Indexes read from the files are checked against the grid arrays: a line
// outside them is skipped ("koordina") or ends the run with a log line naming
// the file and the line ("koomin", "koomink").
#pragma once

#include <string>

// Smallest and largest x and y of the grid points a grid-column section gave.
struct PlanExtent {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool empty = true;
    void add(double x, double y);
    // The larger of the x and y spans (0 when empty).
    double span() const;
};

// The case file name of a partitioned run ("<plain>.mpi%d" with F 308 when F
// 308 is not 0 and the run is not the partitioning run), else plain.
std::string partitionedCaseName(const char* plain);

// Reads "koordina" when it exists (else the status "have not used %s file ");
// with F 112 0 a file that was read logs the warning that the geometry is not
// yet that of its water levels.
void readKoordina();

// Partitioned runs (F 308 > 1): the grid points of block 1's first two grid
// lines become fixed points when they are not among them yet.
void appendPartitionFixpoints();

// The lowest bed Surfaces[3] (and Surfaces[5] with F 236). 0, or -58 when a
// point of "koomink" or "koomin" does not lie where the grid point lies
// (koomink within 1e-5 of the extent's span, koomin within 0.01 unless F 399).
int readLowestBed(const PlanExtent& extent);
