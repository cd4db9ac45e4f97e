#include "core/input/grid_point_files.h"

#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_number.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/grid_point_lines.h"
#include "core/model/value_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Where the lowest bed may lie: Surfaces[5] exists only with the slide layers.
void setLowestBed(int i, int j, double level, double slideOffset) {
    Surfaces[3][i][j] = level;
    if (Fint(236) > 0 && NoSurfaceLayers > 5) Surfaces[5][i][j] = level + slideOffset;
}

bool insideArrays(int i, int j) { return i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1; }

[[noreturn]] void indexOutside(const char* name, long line, int i, int j) {
    fatalLog(-1, "Error in %s, line %ld: grid point index (%d,%d) outside the grid\n", name, line, i, j);
}

int pointOffGrid(const char* file, int i, int j, double x, double y) {
    LogScope log;
    log.printf("Error in %s file for point (%d,%d)\n", file, i, j);
    log.printf("X-values: grid: %lf, koomin: %lf\n", Xgrid[i][j], x);
    log.printf("Y-values: grid: %lf, koomin: %lf\n", Ygrid[i][j], y);
    return -58;
}

// A lowest bed above the bed is logged, and lowered to the bed unless F 249.
double belowBed(const char* file, int i, int j, double level) {
    const double bed = zval[i][j][1];
    if (level <= bed) return level;
    LogScope log;
    log.printf("Warning, %s levels above koordina levels at grid line intersection (%d,%d).\n", file, i, j);
    if (Fint(249) != 0) return level;
    log.printf("Lowering %s level from %lf m. to %lf m. at this point.\n", file, level, bed);
    return bed;
}

long lineBudget() { return 5L * std::max(ni, 0) * std::max(nj, 0); }

// A value that is not a finite number as typed ("0,950000", "NA", "nan",
// "-inf"), a line short of a value and a number after a line's last value
// end every grid point file with this code, as an index outside the grid
// does: read on, the lines after it would be dropped without a word, and a
// level that is not a number would go into the run.
constexpr int RefusedPoint = -1;

// What the reals of a grid point line stand for, and their ranges.
struct PointValue {
    const ValueRange* range;
    const char* what;
};
const PointValue KoordinaValues[] = {{&ranges::PlanCoordinate, "the x coordinate"},
                                     {&ranges::PlanCoordinate, "the y coordinate"},
                                     {&ranges::Level, "the bed level"},
                                     {&ranges::Level, "the water level"}};
const PointValue KoominValues[] = {{&ranges::PlanCoordinate, "the x coordinate"},
                                   {&ranges::PlanCoordinate, "the y coordinate"},
                                   {&ranges::Level, "the level"},
                                   {&ranges::Magnitude, "the sixth value"}};

// One line of a grid point file: i, j, then `count` reals, by the strict rule
// of the case files, each within its range. False at the end of the file
// only; `start` is where the line's first value stands.
bool readPoint(CaseRecord& line, int& i, int& j, double* v, int count, const PointValue* values, long& start) {
    if (!line.next(count + 2)) return false;
    start = std::ftell(line.file());
    if (!line.integer(i) || !line.integer(j)) line.refuseMissing();
    for (int k = 0; k < count; ++k)
        if (!line.real(v[k], *values[k].range, values[k].what)) line.refuseMissing();
    line.end();
    return true;
}

int readKoomink(std::FILE* f, const PlanExtent& extent) {
    const double tolerance = 1e-5 * extent.span();
    int i = 0, j = 0;
    double v[4] = {};
    const double &x = v[0], &y = v[1], &level = v[2];  // v[3] is not used
    CaseRecord record(f, "koomink", RefusedPoint, RecordSpan::OneLine);
    long start = 0;
    for (long line = 1; line <= lineBudget(); ++line) {
        if (!readPoint(record, i, j, v, 4, KoominValues, start)) break;
        if (!insideArrays(i, j)) indexOutside("koomink", line, i, j);
        if (std::fabs(x - Xgrid[i][j]) > tolerance || std::fabs(y - Ygrid[i][j]) > tolerance)
            return pointOffGrid("koomink", i, j, x, y);
        setLowestBed(i, j, belowBed("koomink", i, j, level), 0.1);
    }
    return 0;
}

int readKoomin(std::FILE* f, const char* name) {
    int i = 0, j = 0;
    double v[3] = {};
    const double &x = v[0], &y = v[1], &level = v[2];
    CaseRecord record(f, name, RefusedPoint, RecordSpan::OneLine);
    long start = 0;
    for (long line = 1; line <= lineBudget(); ++line) {
        if (!readPoint(record, i, j, v, 3, KoominValues, start)) break;
        if (i > ni || j > nj) {
            {
                LogScope log;
                log.printf("Error reading koomin file.\n");
                log.printf("One of the indexes (%d,%d) in the koomin file is larger\n", i, j);
                log.printf("than the G 1 data set values in the control file\n\n");
            }
            fatalExit(-1);
        }
        if (i < 0 || j < 0) indexOutside("koomin", line, i, j);
        if (Fint(399) == 0 && (std::fabs(x - Xgrid[i][j]) > 0.01 || std::fabs(y - Ygrid[i][j]) > 0.01))
            return pointOffGrid("koomin", i, j, x, y);
        setLowestBed(i, j, belowBed("koomin", i, j, level), 0.1);
    }
    return 0;
}

// The plan length of the F 375 rule: the x distance between the grid points
// (1, nj/2) and (2, nj/2 - 1), taken along the diagonal (times sqrt 2).
double f375Length() {
    const int j = nj / 2;
    if (j < 1) return 0.0;
    return std::sqrt(2.0) * std::fabs(Xgrid[1][j] - Xgrid[2][j - 1]);
}

// Neither file: the data set given last among F 41, F 42 and F 375, else
// 10 m below the bed; then F 450 and the slide level.
void lowestBedFromControl() {
    const double depth = Freal(41);
    switch (F4142Choice) {
    case 41:
        for (int i = 1; i <= ni; ++i)
            for (int j = 1; j <= nj; ++j) Surfaces[3][i][j] = zval[i][j][1] - depth;
        break;
    case 42:
        for (int i = 1; i <= ni; ++i)
            for (int j = 1; j <= nj; ++j) Surfaces[3][i][j] = Freal(42);
        break;
    case 375: {
        if (NoBlocks < 1) break;
        const BlockRecord& b = BlockTable[1];
        const double s = f375Length();
        const int j0 = b.jstart - 1, width = b.jend - b.jstart + 1;
        for (int i = std::max(b.istart - 1, 0); i <= std::min(b.iend, ni + 1); ++i)
            for (int j = std::max(j0, 0); j <= std::min(b.jend, nj + 1); ++j) {
                const int m = std::min(j - j0, width - (j - j0));
                Surfaces[3][i][j] = zval[i][j][1] - std::min(depth, 0.2 * s * m);
            }
        break;
    }
    default:
        for (int i = 1; i <= ni; ++i)
            for (int j = 1; j <= nj; ++j) Surfaces[3][i][j] = zval[i][j][1] - 10.0;
        break;
    }
    if (Fint(450, 1) == 1)
        for (int i = 1; i <= ni; ++i)
            for (int j = 1; j <= nj; ++j) {
                const double d = std::max(std::min(zval[i][j][nk] - zval[i][j][1] - Freal(450, 2), depth), 0.0);
                Surfaces[3][i][j] = zval[i][j][1] - d;
            }
    if (Fint(236) > 0 && NoSurfaceLayers > 5)
        for (int i = 1; i <= ni; ++i)
            for (int j = 1; j <= nj; ++j) Surfaces[5][i][j] = std::max(Surfaces[3][i][j], 0.1);
}

}  // namespace

void PlanExtent::add(double x, double y) {
    if (empty) {
        xmin = xmax = x;
        ymin = ymax = y;
        empty = false;
        return;
    }
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
}

double PlanExtent::span() const { return empty ? 0.0 : std::max(xmax - xmin, ymax - ymin); }

std::string partitionedCaseName(const char* plain) {
    if (Fint(308) == 0 || PartitioningRun.load() == 1) return plain;
    char name[96];
    std::snprintf(name, sizeof name, "%s.mpi%d", plain, Fint(308));
    return name;
}

void readKoordina() {
    const std::string name = partitionedCaseName("koordina");
    InputFile file = openCaseFile(name.c_str(), RefusedPoint);
    std::FILE* f = file.get();
    if (!f) {
        StatusText.format("have not used %s file ", name.c_str());
        return;
    }
    {
        CNumericScope numbers;
        int i = 0, j = 0;
        double v[4] = {};
        const double &x = v[0], &y = v[1], &bed = v[2], &water = v[3];
        CaseRecord record(f, name.c_str(), RefusedPoint, RecordSpan::OneLine);
        GridPointLines given(ni + 1, nj + 1);
        OutsideLines outside;
        long start = 0;
        for (long line = 1; line <= lineBudget(); ++line) {
            if (!readPoint(record, i, j, v, 4, KoordinaValues, start)) break;
            if (!insideArrays(i, j)) {
                outside.note(f, start);
                continue;
            }
            const bool same = given.given(i, j) && Xgrid[i][j] == x && Ygrid[i][j] == y && zval[i][j][1] == bed &&
                              zval[i][j][nk] == water;
            given.note(f, name.c_str(), start, i, j, same, RefusedPoint, "grid point");
            Xgrid[i][j] = x;
            Ygrid[i][j] = y;
            zval[i][j][1] = bed;
            zval[i][j][nk] = water;
            zval[i][j][nk + 1] = water;
            Surfaces[0][i][j] = bed;
        }
        outside.say(name.c_str(), "grid points outside the grid (i 0 to G 1's ni + 1, j 0 to nj + 1)");
    }
    file.reset();
    if (Fint(112) == 0) {
        LogScope log;
        log.printf("\n\nWarning: if you start a computation with a new water level given in the koordina file,\n");
        log.printf("you should specify an F 112 1 option in the control file. Otherwise, the metric is not\n");
        log.printf("correct initially.\n\n\n");
    }
}

void appendPartitionFixpoints() {
    if (Fint(308) <= 1 || NoBlocks < 1) return;
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart - 1; i <= b.istart; ++i)
        for (int j = b.jstart; j <= b.jend; ++j) {
            bool known = false;
            for (int n = 1; n <= W6Count && !known; ++n) known = FixpointI[n] == i && FixpointJ[n] == j;
            if (known) continue;
            if (W6Count >= MaxFixpoints) {
                logPrintf("Warning: fixed-point list full (%d points)\n", MaxFixpoints);
                return;
            }
            ++W6Count;
            FixpointI[W6Count] = i;
            FixpointJ[W6Count] = j;
        }
}

int readLowestBed(const PlanExtent& extent) {
    CNumericScope numbers;
    if (const InputFile f = openCaseFile("koomink", RefusedPoint)) return readKoomink(f.get(), extent);
    const std::string name = partitionedCaseName("koomin");
    if (const InputFile f = openCaseFile(name.c_str(), RefusedPoint)) return readKoomin(f.get(), name.c_str());
    StatusText.format("Have not used %s file", name.c_str());
    lowestBedFromControl();
    return 0;
}
