// The point results "interres": per point of the "interpol" file the records
// of the first mode the switches select (the eleventh F 329 switch S11, F 48,
// F 309): (a) the averaged vertical profile, (b) the slide movement, (c) and
// (d) the levels at the nearest grid column, (e) values interpolated from the
// four cells around the point, column by column downwards.
#include "core/results/interres_file.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"
#include "core/results/paraview_files.h"
#include "core/results/point_cells.h"
#include "core/results/section_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// Set once the warning about points beyond the fourth is logged, so that it is not repeated at
// every write; reading the interpol file sets it back to 0.
int InterpolProfileWarned = 0;

namespace {
constexpr int ProfilePoints = 4;
constexpr int ProfileLevels = 200;

int s11() { return f329Position(11); }
bool modeIs(int k) { return Fint(48) == k || s11() == k; }

// ---- (a) the averaged profile --------------------------------------------

bool profilesExist() { return ProfileZ && ProfileU && ProfileV && ProfileW && ProfileK && ProfileEps && ProfileConc; }

// The sums are multiplied by w, one over the number of samples, and cleared as they are printed,
// so the next averaging starts from nothing. ProfileSamples has to go back to 0 in the same write,
// as writeInterres does, or the next mean would be divided by samples whose sums are gone.
// ProfileZ is no sum: it is neither scaled nor cleared.
void profileBlock(std::FILE* f, int point, double x, double y, double w) {
    std::fprintf(f, "M %lf %lf\n", x, y);
    double* sums[5] = {ProfileU[point], ProfileV[point], ProfileW[point], ProfileK[point], ProfileEps[point]};
    for (int level = 0; level < ProfileLevels; ++level) {
        std::fprintf(f, "%lf %lf %lf %lf %lf %lf ", ProfileZ[point][level], w * sums[0][level], w * sums[1][level],
                     w * sums[2][level], w * sums[3][level], w * sums[4][level]);
        for (double* s : sums) s[level] = 0;
        double* conc = ProfileConc[point][level];
        for (int size = 1; size <= nfractions; ++size) {
            std::fprintf(f, " %le", w * conc[size]);
            conc[size] = 0;
        }
        std::fputc('\n', f);
    }
}

// ---- (b), (c), (d): the nearest grid column of the main blocks -----------

struct Column {
    // Block 0 means that no column has been found yet; writePoint tests it before writing a
    // record.
    int i = 0, j = 0, block = 0;
    double distance = 1e20;
};

// The column of block n (i = istart..iend, j = jstart..jend) whose centre is
// nearest to (x, y), when nearer than `best` found so far.
void nearestColumn(int n, double x, double y, Column& best) {
    const BlockRecord& b = BlockTable[n];
    // The centre needs grid lines i - 1 and j - 1, so neither range may start below 1.
    const int i0 = std::max(b.istart, 1), i1 = std::min(b.iend, ni);
    const int j0 = std::max(b.jstart, 1), j1 = std::min(b.jend, nj);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const double cx = 0.25 * (Xgrid[i][j] + Xgrid[i - 1][j] + Xgrid[i - 1][j - 1] + Xgrid[i][j - 1]);
            const double cy = 0.25 * (Ygrid[i][j] + Ygrid[i - 1][j] + Ygrid[i - 1][j - 1] + Ygrid[i][j - 1]);
            const double d = std::sqrt((cx - x) * (cx - x) + (cy - y) * (cy - y));
            // best carries over between blocks, so a later block replaces it only with a nearer
            // column. NaN coordinates never pass this test.
            if (d < best.distance) {
                best.distance = d;
                best.i = i;
                best.j = j;
                best.block = n;
            }
        }
}

bool mainBlock(int n) { return BlockTable[n].slide == 0; }
int lastBlock() { return std::min(NoBlocks, MaxBlocks); }

bool surfaceLayer(int layer) { return Surfaces && NoSurfaceLayers > layer; }
double surfaceValue(int layer, int i, int j) { return surfaceLayer(layer) ? Surfaces[layer][i][j] : 0.0; }

// Inverse-distance weights of the column's four corner grid points.
struct Corners {
    int i[4], j[4];
    double w[4];
    double sum;
    // Cell (i, j) lies between grid lines i - 1 and i and lines j - 1 and j, hence the offsets.
    // The 1e-20 keeps the weight finite for a point exactly on a corner: it becomes 1e10, against
    // 0.1 for a corner 10 m away, so that corner's value comes out practically unchanged.
    Corners(const Column& c, double x, double y) : sum(0) {
        const int di[4] = {0, -1, -1, 0}, dj[4] = {0, 0, -1, -1};
        for (int n = 0; n < 4; ++n) {
            i[n] = c.i + di[n];
            j[n] = c.j + dj[n];
            const double dx = Xgrid[i[n]][j[n]] - x, dy = Ygrid[i[n]][j[n]] - y;
            w[n] = 1.0 / std::sqrt(dx * dx + dy * dy + 1e-20);
            sum += w[n];
        }
    }
    template <class Value>
    double of(Value value) const {
        double s = 0;
        for (int n = 0; n < 4; ++n) s += w[n] * value(i[n], j[n]);
        return s / (sum + 1e-20);
    }
};

double bedLevel(int i, int j) { return zval[i][j][1]; }
double waterLevel(int i, int j) { return zval[i][j][nk]; }

// (b) Slide movement: at the block's first or last ten lines the smallest
// value of the ten lines from the edge inwards is reported.
struct SlideAverage {
    double sum = 0;
    int count = 0;
};

void slideRecord(std::FILE* f, const Column& c, double x, double y, SlideAverage& average) {
    const BlockRecord& b = BlockTable[c.block];
    const int i = c.i;
    int j = c.j;
    if (j - b.jstart >= 1 && j - b.jstart <= 10) j = b.jstart;
    if (b.jend - j >= 1 && b.jend - j <= 10) j = b.jend;
    if (j == b.jstart || j == b.jend) {
        const int step = j == b.jstart ? 1 : -1;
        int found = 0;
        double smallest = 1000;
        for (int n = 0; n < 10; ++n) {
            const int line = j + step * n;
            if (line < b.jstart || line > b.jend) break;
            const double v = surfaceValue(6, i, line);
            // Strictly smaller, so among equal values the line nearest the edge is kept.
            if (v < smallest) {
                smallest = v;
                found = line;
            }
        }
        if (found != 0) {
            std::fprintf(f, "SM %lf %lf %lf %lf %d %d\n", x, y, waterLevel(i, found), smallest, i, found);
            average.sum += smallest;
            ++average.count;
            return;
        }
        j = c.j;  // nothing below 1000: the column's own value, not counted
    }
    std::fprintf(f, "SM %lf %lf %lf %lf %d %d direct value\n", x, y, waterLevel(i, j), surfaceValue(6, i, j), i, j);
}

// (c) Eight values.
void levelRecord8(std::FILE* f, const Column& c, double x, double y) {
    const Corners k(c, x, y);
    // When this F 236 value is 0 the slide column is printed as 0 rather than left out, so the
    // record keeps its eight values in the order of the header line.
    const bool slides = Fint(236, 1) != 0;
    std::fprintf(f, "Z %lf %lf %lf %lf %lf %lf %lf %lf\n", x, y, k.of(bedLevel), k.of(waterLevel),
                 slides ? k.of([](int i, int j) { return surfaceValue(6, i, j); }) : 0.0,
                 k.of([](int i, int j) { return surfaceValue(1, i, j); }),
                 k.of([](int i, int j) { return surfaceValue(0, i, j); }),
                 k.of([](int i, int j) { return surfaceValue(3, i, j); }));
}

// (d) Four values, or six with the computed and the measured bed change.
void levelRecord6(std::FILE* f, const Column& c, int point, double x, double y) {
    const Corners k(c, x, y);
    const double bed = k.of(bedLevel), water = k.of(waterLevel);
    const double measured = InterpolMeasured[point];
    // A point without a measurement carries 1e20 from readInterpol; the limit of 1e10 tells that
    // mark from a real bed change.
    if (NoMeasuredPoints == 0 || measured > 1e10) {
        std::fprintf(f, "Z %lf %lf %lf %lf\n", x, y, bed, water);
        return;
    }
    // Bed level minus the original bed in layer 0: 9.7 against 10.0 is a change of -0.3, and with
    // -0.5 measured the deviation grows by 0.2.
    const double change = bed - k.of([](int i, int j) { return surfaceValue(0, i, j); });
    std::fprintf(f, "Z %lf %lf %lf %lf %lf %lf\n", x, y, bed, water, change, measured);
    BedChangeDeviation += std::fabs(change - measured);
}

// ---- (e) values of the four cells around the point -----------------------

enum class CellMode { None, Velocities, Quality, Concentrations, Speed, Turbulence, Sediment };

// The first match wins: F 48 = 2 with F 309 = 101 gives velocities, not the sediment form. A mode
// added here must also make cellModesOn true, or writePoint returns before it gets here.
CellMode cellMode() {
    if (modeIs(2)) return CellMode::Velocities;
    if (modeIs(3)) return CellMode::Quality;
    if (modeIs(6)) return CellMode::Concentrations;
    if (modeIs(5)) return CellMode::Speed;
    if (s11() == 18) return CellMode::Turbulence;
    if (Fint(309) == 101 || s11() == 16) return CellMode::Sediment;
    return CellMode::None;
}

// The four cells of one row; they move down a cell per row.
struct Row {
    int cell[4];
    double w[4];
    double sum = 0;
    // A copy, since down clears cells and weights while cellRecords still prints the starting ones
    // from p.
    explicit Row(const PointCells& p) {
        for (int n = 0; n < 4; ++n) {
            cell[n] = p.cell[n];
            w[n] = p.weight[n];
        }
    }
    bool empty() const { return !cell[0] && !cell[1] && !cell[2] && !cell[3]; }
    // Has to run again after each down, so that the mean is taken over the cells that remain when
    // columns end at different depths. With weights 1, 1, 2 and 4 the sum is 8; once the last
    // column ends it is 4, and the third cell counts for a half instead of a quarter.
    void weigh() {
        sum = 0;
        for (int n = 0; n < 4; ++n) sum += cell[n] ? w[n] : 0.0;
    }
    double of(const double* a) const {
        // An array that is not allocated, or a row with no weight left, gives 0 instead of a null
        // read or a division by 0.
        if (!a || sum <= 0) return 0;
        double s = 0;
        for (int n = 0; n < 4; ++n)
            if (cell[n]) s += w[n] * a[cell[n]];
        return s / sum;
    }
    void down(int limit) {
        for (int n = 0; n < 4; ++n) {
            if (!cell[n]) continue;
            const int below = Ccellb[cell[n]];
            // A next cell of 0 or beyond the limit ends this column for good, as cell 0 is skipped
            // on later rows.
            cell[n] = below >= 1 && below <= limit ? below : 0;
            if (!cell[n]) w[n] = 0;
        }
    }
};

void velocityRow(std::FILE* f, const Row& r, const char* end) {
    std::fprintf(f, "%lf %lf %lf %lf %lf %lf%s", r.of(Czcenter), r.of(Cxvel), r.of(Cyvel), r.of(Czvel), r.of(Ckinen),
                 r.of(Cepsilon), end);
}

void cellRecords(std::FILE* f, CellMode mode, const PointCells& p, double x, double y) {
    const int limit = std::min(NoCells, cellArrayLimit());
    Row r(p);
    r.weigh();
    if (mode == CellMode::Speed || mode == CellMode::Turbulence) {
        double value = 0;
        bool near = true;
        // The reciprocal of each weight must be within four times the Cidist of the first cell, or
        // the value stays 0. With Cidist 4 the limit is 16: a weight of 0.1 (10) passes, 0.05 (20)
        // does not, and a weight of 0 gives 1e20 and fails.
        for (int n = 0; n < 4; ++n)
            if (std::fabs(1.0 / (p.weight[n] + 1e-20)) > 4 * Cidist[p.cell[0]]) near = false;
        if (near) {
            if (mode == CellMode::Speed) {
                const double u = r.of(Cxvel), v = r.of(Cyvel);
                value = std::sqrt(u * u + v * v);
            } else {
                value = 300 * r.of(Ckinen);
            }
        }
        std::fprintf(f, "N %lf %lf %lf\n", x, y, value);
        return;
    }
    if (mode == CellMode::Velocities || mode == CellMode::Sediment)
        std::fprintf(f, "M %lf %lf %d %d %d %d %lf %lf %lf %lf\n", x, y, p.cell[0], p.cell[1], p.cell[2], p.cell[3],
                     p.weight[0], p.weight[1], p.weight[2], p.weight[3]);
    else if (mode == CellMode::Quality)
        std::fprintf(f, "Q %lf %lf\n", x, y);
    else
        std::fprintf(f, "C %lf %lf\n", x, y);
    // The loop normally ends when all four columns have ended; the cap stops it even if the links
    // downwards never do.
    const int maxRows = mode == CellMode::Sediment ? nk + 1 : 2 * nk + 1;
    // Without Cwq the count is 0, so the loop never indexes a null array; the Cconc tests in the
    // size loops serve the same purpose.
    const int constituents = Cwq ? Fint(50) : 0;
    for (int row = 0; row < maxRows && !r.empty(); ++row) {
        r.weigh();
        switch (mode) {
            case CellMode::Velocities: velocityRow(f, r, "\n"); break;
            case CellMode::Quality:
                std::fprintf(f, "%lf", r.of(Czcenter));
                for (int m = 0; m < constituents; ++m) std::fprintf(f, " %e", r.of(Cwq[m]));
                std::fputc('\n', f);
                break;
            case CellMode::Concentrations:
                std::fprintf(f, "%lf", r.of(Czcenter));
                for (int size = 0; size <= nfractions && Cconc; ++size) std::fprintf(f, " %e", r.of(Cconc[size]));
                std::fputc('\n', f);
                break;
            default:  // Sediment
                velocityRow(f, r, " ");
                for (int size = 1; size <= nfractions && Cconc; ++size) std::fprintf(f, " %e", r.of(Cconc[size]));
                std::fprintf(f, " %lf\n", 2 * r.of(Ckdist));
                break;
        }
        r.down(limit);
    }
}

bool cellModesOn() { return Fint(48) >= 2 || Fint(309) > 0 || s11() > 0; }

// ---- the file ------------------------------------------------------------

void writePoint(std::FILE* f, int point, double w, SlideAverage& average, const TopCells& tops) {
    const double x = InterpolX[point], y = InterpolY[point];
    if (Ccellb) Ccellb[0] = 0;
    // Without samples or profile arrays S11 = 19 goes on to the modes below, where F 48 or F 309
    // may still select a record; points from the fifth on do the same.
    if (s11() == 19 && ProfileSamples > 0 && profilesExist()) {
        if (point < ProfilePoints) {
            profileBlock(f, point, x, y, w);
            return;
        }
        if (!InterpolProfileWarned) logPrintf("Warning: only the first 4 interpol points get vertical profiles\n");
        InterpolProfileWarned = 1;
    }
    const bool gridExists = Xgrid && Ygrid && zval;
    // These modes are tested before the cell modes: F 48 = 4 with S11 = 5 writes level records and
    // no speed.
    if (s11() == 17 || s11() == 7 || Fint(48) == 1 || Fint(48) == 4 || s11() == 4) {
        if (!gridExists) return;
        Column c;
        for (int n = 1; n <= lastBlock(); ++n) {
            if (!mainBlock(n)) continue;
            nearestColumn(n, x, y, c);
            // The record is written inside the loop, so a grid with several main blocks gets one
            // per block, each from the nearest column found up to then.
            if (c.block == 0) continue;
            if (s11() == 17)
                slideRecord(f, c, x, y, average);
            else if (s11() == 7 || Fint(48) == 1)
                levelRecord8(f, c, x, y);
            else
                levelRecord6(f, c, point, x, y);
        }
        return;
    }
    if (!cellModesOn()) return;
    const CellMode mode = cellMode();
    // cellModesOn also holds for values that select no cell mode, such as S11 = 19, so None has to
    // be caught here.
    if (mode == CellMode::None || !Ccellt || !Cpoint1 || !Px) return;
    PointCells p;
    if (!findPointCells(tops, x, y, p)) {
        std::fprintf(f, "M %lf %lf point is more than 10 000 meters outside grid\n", x, y);
        return;
    }
    cellRecords(f, mode, p, x, y);
}

void writeFile(int numbered) {
    const std::string name = numbered > 0 || numberedOutput() ? firstFreeName("interres.", 3, partitionNumber())
                                                               : std::string("interres");
    OutputFile out(name, "w");
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());
    if (Fint(309) == 101 || s11() == 16 || s11() == 19)
        std::fprintf(f, "Variables: z-coordinate, velocity-x, velocity-y, velocity-z, k, epsilon, sediment sizes, bed "
                        "cell height\n");
    if (Fint(48) == 1 || s11() == 7 || s11() == 17)
        std::fprintf(f, "Variables: x-coordinate, y-coordinate, bed level, surface level, slide movement, bed "
                        "movement, original bed, limit movable bed level\n");
    const double w = s11() == 19 && ProfileSamples > 0 ? 1.0 / ProfileSamples : 1.0;
    SlideAverage average;
    const int points = std::max(0, NoInterpolPoints.load());
    TopCells tops;
    // Gathered once for all points, under the same condition that writePoint tests before it uses
    // tops; the two must stay alike.
    if (points > 0 && cellModesOn()) tops.gather();
    for (int point = 0; point < points; ++point) writePoint(f, point, w, average, tops);
    if (s11() == 17)
        std::fprintf(f, "Average slide movement: %lf\n", average.count > 0 ? average.sum / average.count : 0.0);
    out.close();
}
}  // namespace

bool sectionFilesAsked() {
    const int f48 = Fint(48), s = s11();
    return f48 == 12 || f48 == 14 || f48 == 16 || f48 == 20 || s == 102 || s == 103 || s == 104 || s == 120;
}

void writeInterres(int numbered) {
    if (NoInterpolPoints.load() == -2) {
        ProfileSamples = 0;
        return;
    }
    if (NoInterpolPoints.load() == -1) readInterpol();
    FileWriteScope writing;
    CNumericScope numbers;
    // levelRecord6 adds to this point by point, so it starts from 0 at each write and holds the
    // total afterwards.
    BedChangeDeviation = 0;
    writeFile(numbered);
    ProfileSamples = 0;
    if (sectionFilesAsked()) writeSectionFiles(numbered);
    // P18List is read from index 1 and at most up to MaxP18Entries. Each entry gives a section of
    // block 1, and one of block 2 as well when its slide is 1; NoBlocks is tested first, so record
    // 2 is looked at only when there are two blocks.
    const int sections = std::min(P18Count, MaxP18Entries);
    for (int n = 1; n <= sections; ++n) {
        writeParaCross(1, P18List[n]);
        if (NoBlocks >= 2 && BlockTable[2].slide == 1) writeParaCross(2, P18List[n]);
    }
}
