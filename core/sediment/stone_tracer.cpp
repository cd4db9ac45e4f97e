// Stone tracer (F 424): each stone moves along the horizontal flow of its bed
// cell's lowest cell by a distance that scales with the reference
// concentration of the first size fraction, and hops to the neighbouring
// column that then contains it. A stone that lies in no bed cell of block 1
// is never moved (nothing is read through bed cell 0) but is still logged.
#include "core/sediment/stone_tracer.h"

#include "core/grid/cell_walks.h"
#include "core/model/case_number.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"
#include "core/model/value_ranges.h"
#include "core/model/stone_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>

namespace {

// Characters of "tracer" the reading examines at most.
constexpr long TracerBudget = 100000;

// The eight neighbouring columns in the order they are tried.
constexpr int NeighbourSteps[8][2] = {{1, 0}, {1, 1}, {1, -1}, {0, 1}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};

bool isBedCellNumber(int b) { return b >= 1 && b <= NoBedCells; }

// Stones from P records ("P x y z"); any other character is passed over.
void readStones() {
    const InputFile file = openCaseFile("tracer", -1);
    std::FILE* f = file.get();
    if (!f) fatalLog(-1, "Could not read file 'tracer'. This file is required for the F 424 data set\n\n");
    LetteredScanner scan(f, "P", TracerBudget, RecordLines{"tracer", "P", -1});
    NoStones = 0;
    // "P x y z" by the strict rule of the case files: a value that is not a
    // finite number as typed, a stone short of a value or a number after its
    // last value refuses the file with its line; read on, the stones after it
    // would be dropped without a word.
    CaseRecord record(f, "tracer", -1, RecordSpan::Lines);
    record.recordLetters("P");
    while (NoStones < MaxStones && scan.next() == 'P') {
        double v[3];
        record.begin(3);
        if (!record.real(v[0], ranges::PlanCoordinate, "the x coordinate") ||
            !record.real(v[1], ranges::PlanCoordinate, "the y coordinate") ||
            !record.real(v[2], ranges::Level, "the level"))
            record.refuseMissing();
        record.end();
        StoneX[NoStones] = v[0];
        StoneY[NoStones] = v[1];
        StoneZ[NoStones] = v[2];
        StoneCell[NoStones] = 0;
        ++NoStones;
    }
}

// A stone that is not a number is a damaged file, not a stone at rest: it
// would be carried as nan through "traceres". A stone beyond every point of
// the grid is kept, as one in no bed cell is (it is never moved), and said.
void checkStones() {
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (int p = 1; p <= NoPoints; ++p) {
        if (!std::isfinite(Px[p]) || !std::isfinite(Py[p])) continue;
        xmin = std::fmin(xmin, Px[p]);
        xmax = std::fmax(xmax, Px[p]);
        ymin = std::fmin(ymin, Py[p]);
        ymax = std::fmax(ymax, Py[p]);
    }
    for (int n = 0; n < NoStones; ++n) {
        const double x = StoneX[n], y = StoneY[n], z = StoneZ[n];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            fatalLog(-1, "Error in file 'tracer': stone %d (P %g %g %g) is not a number\n\n", n, x, y, z);
    }
    for (int n = 0; n < NoStones; ++n) {
        const double x = StoneX[n], y = StoneY[n];
        if (xmin <= xmax && (x < xmin || x > xmax || y < ymin || y > ymax))
            logPrintf("Warning: stone %d of file 'tracer' (%g, %g) lies outside the grid (x %g to %g, y %g to %g); "
                      "it is not moved\n",
                      n, x, y, xmin, xmax, ymin, ymax);
    }
}

// The last bed cell of block 1 whose lowest cell holds the stone.
void locateStones() {
    const BlockRecord& r = BlockTable[1];
    for (int n = 0; n < NoStones; ++n)
        for (int b = r.bedstart; b <= r.bedend; ++b)
            if (isBedCellNumber(b) && stoneInCell(n, Bcellb[b])) StoneCell[n] = b;
}

// "traceres": created with its header at the first call, then one line of
// the current positions per call. A file that cannot be opened ends the run:
// a tracer log with a gap would read as stones at rest. A write that fails
// is reported and recorded like every other file's.
void writeTraceres(bool create) {
    FileWriteScope writing;
    OutputFile out("traceres", create ? "w" : "a");
    std::FILE* f = out.get();
    if (!f) fatalLog(-1, "Could not write file 'traceres'\n");
    if (create) {
        std::fprintf(f, "Time  ");
        for (int n = 0; n < NoStones; ++n) std::fprintf(f, "X%d  Y%d   ", n, n);
        std::fprintf(f, "\n\n");
    }
    std::fprintf(f, "%lf ", stimet);
    for (int n = 0; n < NoStones; ++n) std::fprintf(f, "%lf %lf ", StoneX[n], StoneY[n]);
    std::fprintf(f, "\n");
    out.close();
}

}  // namespace

int stoneInCell(int n, int c) {
    if (!isCell(c)) return 0;
    const int corner[5] = {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c], Cpoint1[c]};
    const double x = StoneX[n], y = StoneY[n];
    for (int e = 0; e < 4; ++e) {
        const double xk = Px[corner[e]], yk = Py[corner[e]];
        const double xl = Px[corner[e + 1]], yl = Py[corner[e + 1]];
        if (!((y - yk) * (xl - xk) - (x - xk) * (yl - yk) > 0)) return 0;
    }
    return 1;
}

void moveStones(int n) {
    const int b = StoneCell[n];
    if (!isBedCellNumber(b)) return;
    const int a = Bcellb[b];
    if (!isCell(a)) return;
    const double u = Cxvel[a], v = Cyvel[a];
    // Without a size fraction nothing is carried, and Bconc has no row 1.
    const double conc = nfractions >= 1 ? Bconc[1][b] : 0.0;
    const double speed = conc * Ckdist[a] / Cjdist[a] / std::sqrt(u * u + v * v + 1e-20);
    const double dt = Freal(17);
    StoneX[n] += u * speed * dt;
    StoneY[n] += v * speed * dt;
    if (stoneInCell(n, a)) return;

    const int i = Bkooi[b], j = Bkooj[b];
    for (const auto& step : NeighbourSteps) {
        const int c = columnBottom(i + step[0], j + step[1]);
        if (c && stoneInCell(n, c)) {
            StoneCell[n] = pointbed[i + step[0]][j + step[1]];
            return;
        }
    }
    logPrintf("Time step too large for stone number %d, cell indexes (%d,%d), b=%d, velocity = %lf\n\n", n, i, j, b,
              speed);
}

void trackStones() {
    // The stone arrays exist only with F 424.
    if (!StoneX || !StoneY || !StoneZ || !StoneCell) return;
    CNumericScope numbers;
    const bool first = !StonesRead;
    if (first) {
        readStones();
        checkStones();
        locateStones();
        StonesRead = 1;
    }
    for (int n = 0; n < NoStones; ++n) moveStones(n);
    writeTraceres(first);
}
