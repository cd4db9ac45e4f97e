/*
 * Writes the grid points of block 1 in several resolutions and orders, and splits them into
 * overlapping strips for a partitioned run. writeKoosurf opens nearly all its files before it
 * writes a line, then fills them from pointAt: the full grid, a coarse one of every second line,
 * and a refined one with averaged midpoints. Bed fractions and the last dredging operation go to
 * the coarse numbering when they are in use. writeKoosurfMpi works on its own and writes one file
 * per strip.
 */
#include "core/results/koosurf_file.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_f3.h"
#include "core/model/params_g.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/upward_calls.h"
#include "core/results/output_support.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// One grid point in the koosurf layout, or a mean of several.
struct GridPoint {
    double x, y, bed, water, rock;
};

// Level 1 of zval is the bed and level nk the water surface; the rock level comes from
// Surfaces[3].
GridPoint pointAt(int i, int j) {
    return {Xgrid[i][j], Ygrid[i][j], zval[i][j][1], zval[i][j][nk], Surfaces[3][i][j]};
}

GridPoint mean(std::initializer_list<GridPoint> points) {
    GridPoint m{0, 0, 0, 0, 0};
    for (const GridPoint& p : points) {
        m.x += p.x;
        m.y += p.y;
        m.bed += p.bed;
        m.water += p.water;
        m.rock += p.rock;
    }
    const double n = static_cast<double>(points.size());
    return {m.x / n, m.y / n, m.bed / n, m.water / n, m.rock / n};
}

void koosurfLine(std::FILE* f, int i, int j, const GridPoint& p) {
    std::fprintf(f, "%d %d %lf %lf %lf %lf\n", i, j, p.x, p.y, p.bed, p.water);
}

void koominLine(std::FILE* f, int i, int j, const GridPoint& p) {
    std::fprintf(f, "%d %d %lf %lf %lf\n", i, j, p.x, p.y, p.rock);
}

// Returns 0 outside the arrays as well as for a point without a bed cell, so callers may ask for i
// + 1 and j + 1 at the edge of the block.
int bedCellAt(int i, int j) {
    if (i < 0 || i > ni + 1 || j < 0 || j > nj + 1) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

// The refined grid: every point, the midpoints towards i + 1 and j + 1 and
// the centre of four points, numbered on the grid of half the spacing.
void writeRefined(std::FILE* fin, std::FILE* koomin, const BlockRecord& block) {
    for (int i = block.istart - 1; i <= block.iend; ++i)
        for (int j = block.jstart - 1; j <= block.jend; ++j) {
            const GridPoint p = pointAt(i, j);
            // The last line in a direction has no next point, so no midpoint is formed beyond the
            // block.
            const bool nextI = i < block.iend, nextJ = j < block.jend;
            auto both = [&](int ri, int rj, const GridPoint& v) {
                koosurfLine(fin, ri, rj, v);
                koominLine(koomin, ri, rj, v);
            };
            // Old lines get odd numbers and midpoints even ones: i = 3 and i = 4 become 5 and 7,
            // with their mean at 6.
            both(2 * i - 1, 2 * j - 1, p);
            if (nextI) both(2 * i, 2 * j - 1, mean({p, pointAt(i + 1, j)}));
            if (nextJ) both(2 * i - 1, 2 * j, mean({p, pointAt(i, j + 1)}));
            if (nextI && nextJ) both(2 * i, 2 * j, mean({p, pointAt(i + 1, j), pointAt(i, j + 1), pointAt(i + 1, j + 1)}));
        }
}

// Every second grid line, numbered from 1 in both directions.
void writeCoarse(std::FILE* f, const BlockRecord& block) {
    for (int i = block.istart - 1, ci = 1; i <= block.iend; i += 2, ++ci)
        for (int j = block.jstart - 1, cj = 1; j <= block.jend; j += 2, ++cj) koosurfLine(f, ci, cj, pointAt(i, j));
}

// Layer-0 fractions of the coarse cells in the initial-distribution form of
// the fraction file; the coarse cells are counted from 2.
void writeCoarseFractions(std::FILE* f, const BlockRecord& block) {
    for (int i = block.istart, ci = 2; i <= block.iend; i += 2, ++ci)
        for (int j = block.jstart, cj = 2; j <= block.jend; j += 2, ++cj) {
            // Without a bed cell at the far corner the rest of this j row is skipped, and the loop
            // goes on with the next i pair.
            if (bedCellAt(i + 1, j + 1) == 0) break;
            const int b[4] = {bedCellAt(i, j), bedCellAt(i + 1, j), bedCellAt(i, j + 1), bedCellAt(i + 1, j + 1)};
            std::fprintf(f, "%d %d", ci, cj);
            for (int k = 1; k <= nfractions; ++k) {
                double s = 0;
                for (int n : b) s += BSedDistrib[0][k][n];
                std::fprintf(f, " %lf", s / 4);
            }
            std::fputc('\n', f);
        }
}

// The last dredging operation in the letter form of the dredging file: its
// times, its fractions and the coarse points (every second grid line,
// numbered from 1 as in "koosurf.cor") where its level field is not 0.
void writeCoarseDredging(std::FILE* f, const BlockRecord& block) {
    const int op = LastBaggerT;
    // LastBaggerT is still -1 if no operation was read; the other tests keep op within the
    // dredging tables.
    if (op < 0 || op >= F386::MaxNo || op >= MaxBaggerOperations || !BaggerLevel || !BaggerFractions) {
        logPrintf("Warning: no dredging operation has been read, 'bagger.cor' left empty\n");
        return;
    }
    std::fprintf(f, "T %lf %lf\n", BaggerTimes[op][0], BaggerTimes[op][1]);
    std::fprintf(f, "F ");
    for (int k = 1; k <= nfractions; ++k) std::fprintf(f, "%lf ", BaggerFractions[op][k]);
    std::fputc('\n', f);
    for (int i = block.istart - 1, ci = 1; i <= block.iend; i += 2, ++ci)
        for (int j = block.jstart - 1, cj = 1; j <= block.jend; j += 2, ++cj) {
            const double v = BaggerLevel[op][i][j];
            // A level of 0.01 or less in magnitude counts as 0 and gets no line.
            if (std::fabs(v) > 0.01) std::fprintf(f, "D %d %d %lf %lf %lf\n", ci, cj, Xgrid[i][j], Ygrid[i][j], v);
        }
}

// The files of one call, each closed (and checked) when the call ends.
struct OpenFiles {
    std::vector<OutputFile> files;
    // nullptr, with the warning, when the file cannot be created.
    std::FILE* open(const char* name) {
        OutputFile out(name, "w");
        if (!out) {
            logPrintf("Warning: cannot open file '%s', grid point files not written\n", name);
            return nullptr;
        }
        // The vector may move its elements when it grows, so the handles given out earlier depend
        // on a moved OutputFile keeping the same handle.
        files.push_back(std::move(out));
        return files.back().get();
    }
};

}  // namespace

void writeKoosurf() {
    FileWriteScope writing;
    CNumericScope numeric;
    const BlockRecord& block = BlockTable[1];
    // Must come before the dredging output below, which takes its operation from LastBaggerT; -1
    // means that nothing has been read yet.
    if (F386::Flag > 0 && LastBaggerT == -1) upper::dredging();  // reads the dredging file
    OpenFiles open;
    // Each file is opened only if the one before it succeeded, so the single test of coarse covers
    // all four. On a failure the routine returns before any grid line is written.
    std::FILE* one = open.open("koosurf.1");
    std::FILE* fin = one ? open.open("koosurf.fin") : nullptr;
    std::FILE* koomin = fin ? open.open("koomin.fin") : nullptr;
    std::FILE* coarse = koomin ? open.open("koosurf.cor") : nullptr;
    if (!coarse) return;
    std::FILE* fractions = nullptr;
    if (CompresRead > 0 && !(fractions = open.open("fracres.cor"))) return;
    std::FILE* dredged = nullptr;
    if (F386::Flag > 0 && !(dredged = open.open("bagger.cor"))) return;

    for (int i = block.istart - 1; i <= block.iend; ++i)
        for (int j = block.jstart - 1; j <= block.jend; ++j) koosurfLine(one, i, j, pointAt(i, j));
    writeCoarse(coarse, block);
    if (fractions) writeCoarseFractions(fractions, block);
    writeRefined(fin, koomin, block);

    if (dredged) writeCoarseDredging(dredged, block);

    // The same points as in "koosurf.1", but with i running fastest.
    std::FILE* two = open.open("koosurf.2");
    if (!two) return;
    for (int j = block.jstart - 1; j <= block.jend; ++j)
        for (int i = block.istart - 1; i <= block.iend; ++i) koosurfLine(two, i, j, pointAt(i, j));
}

int writeKoosurfMpi() {
    const int n = Fint(308);
    if (n <= 0) fatalLog(-123, "Error writing MPI koosurf files, %d MPI blocks specified\n\n", n);
    FileWriteScope writing;
    CNumericScope numeric;
    const BlockRecord& block = BlockTable[1];
    // Boundaries T[0..n]: the G 27 values between 2 and iend, or an even split.
    std::vector<int> bounds(static_cast<std::size_t>(n) + 1);
    // Strip p runs from bounds[p - 1] - 1 to bounds[p], so the outer strips reach the first and
    // the last grid line.
    bounds[0] = 2;
    bounds[n] = block.iend;
    const bool given = G27Partition[0] != -1;
    for (int k = 1; k < n; ++k) {
        // The even split rounds down and leaves the remainder to the last strip: cells 2 to 44 in
        // 4 strips give 42 / 4 = 10 and the boundaries 2, 11, 21, 31, 44. Given values are tested
        // for their range only and are expected in ascending order.
        bounds[k] = given ? G27Partition[k - 1] : k * ((block.iend - block.istart) / n) + 1;
        if (given && (bounds[k] < 2 || bounds[k] > block.iend))
            fatalLog(-1, "Error in G 27 data set: boundary %d = %d lies outside block 1 (2 to %d)\n\n", k, bounds[k],
                     block.iend);
    }
    for (int p = 1; p <= n; ++p) {
        const std::string name = "koosurf.mpi" + std::to_string(p);
        OutputFile out(name, "w");
        std::FILE* f = out.get();
        if (!f) {
            logPrintf("Warning: cannot open file '%s', partition files not written\n", name.c_str());
            return 0;
        }
        const int first = bounds[p - 1] - 1;
        for (int i = first; i <= bounds[p]; ++i)
            for (int j = block.jstart - 1; j <= block.jend; ++j) koosurfLine(f, i - first + 1, j, pointAt(i, j));
        out.close();
    }
    return 0;
}
