// Straight rectangular flumes for end-to-end runs: the koosurf and control
// files of a flume with automatic inflow (west) and outflow (east) groups,
// and readers of the converged fields by grid column.
//
// Grid lines run i = 1 .. columnsX + 1 along the flume and j = 1 ..
// columnsY + 1 across it; the column between lines i - 1 and i (and j - 1,
// j) is column (i, j), i = 2 .. columnsX + 1, j = 2 .. columnsY + 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct FlumeShape {
    double length = 20.0, width = 2.0;
    int columnsX = 40, columnsY = 8, layers = 10;
    double slope = 0.0;       // bed fall per metre along x
    double outletBed = 0.0;   // bed level at x = length
    double discharge = 0.5;   // m3/s
    double strickler = 50.0;  // first W 1 value
    double roughness = -2.0;  // F 16 (m); negative: (26 / strickler)^6
    int iterations = 3000;    // K 1
    int interval = 100;       // K 1 second value
    int threads = 0;          // F 206 (0: not given)

    double dx() const { return length / columnsX; }
    double bed(double x) const { return outletBed + slope * (length - x); }
};

// The 20 m x 1 m flume of the top-cell surface tests (20 x 5 columns, 9
// layers, slope 0.002, 0.1 m3/s): its normal depth is 0.175 m.
FlumeShape topCellSurfaceFlume(int iterations);

// The short box flume of the refined-block tests: 8 m x 2.4 m, 16 x 6
// columns, 5 layers (the callers set discharge, iterations and threads).
FlumeShape refinedBlockBoxFlume();

// The short sediment flume of the stone-tracer and bed-form runs: 20 m x
// 2 m, 10 x 2 columns, 5 layers, 0.5 m deep, ks 0.01 m, K 1 steps.
FlumeShape fineSandFlume(double discharge, int steps);

// Its control file: fine sand (0.5 mm, falling at 0.06 m/s) in F 37 1 steps
// of 60 s with 40 inner iterations, run letters Y S, then `extra`.
std::string fineSandControl(const FlumeShape& shape, const std::string& extra);

// Names of the forms of a test parametrised by the F 206 value: "Serial",
// or "ThreadsN" for N threads, from which CTest takes the cores it needs.
struct ThreadsName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return info.param > 0 ? "Threads" + std::to_string(info.param) : "Serial";
    }
};

// The test programs start with one OpenMP thread, and the control-file reader
// caps F 206 at the runtime's count: a flume run in the test process is given
// the threads its F 206 asks for (the runtime's default in a user's run is a
// thread per core).
void allowFlumeThreads(const FlumeShape& shape);

// The koosurf file: bed levels of the shape, water level level(x) at every
// grid point of line x.
std::string flumeKoosurf(const FlumeShape& shape, const std::function<double(double)>& level);

// The minimal straight channel of the grid and run-letter tests: 10 x 5
// columns of 10 m x 2 m, bed level 0, water level 1.0 (11 x 6 grid points).
std::string minimalChannelKoosurf();

// The control file: grid sizes, W 1 with the discharge and `startLevel`,
// F 16, the default discharge groups carrying the discharge, K 1, F 206,
// then the data sets of `extra` (one per line).
std::string flumeControl(const FlumeShape& shape, double startLevel, const std::string& extra);

// Cells of column (i, j) from the bed up; empty for a dry column.
std::vector<int> columnCells(int i, int j);

// Net outflow of a cell through its six faces (kg/s).
double cellOutflow(int c);

// Mass flux (kg/s) through the east faces of the cells of grid columns i.
double sectionFlux(int i);

// Volume-weighted mean pressure of the cells of grid columns i.
double sectionPressure(int i);

// Mean water depth and water level over the grid points of grid line i.
double lineDepth(int i);
double lineLevel(int i);

// Runs a whole case in the current folder as the program's start-up does:
// the case state reset, "control" and "koosurf" written, the run letters run.
void runCaseInFolder(const std::string& control, const std::string& koosurf);

// The whole text of a file of the current folder ("" when it is missing).
std::string readFolderFile(const std::string& name);
