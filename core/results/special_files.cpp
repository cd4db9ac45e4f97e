/*
 * Writes small text files from the grid and cell arrays: cell tables, bed points, side mid-points,
 * depth and speed classes, and the results stored as ravavu.spe. Cell numbers start at 1 and a
 * neighbour of 0 means there is none, so a cell with Ccellb 0 is the bottom of its column, and
 * Ccellt leads upwards from it. The model arrays are only read; the one state set here for later
 * calls is SpeHeaderWritten. The ravavu.spe variants can replace each other's file, since they
 * open that name with "w".
 */
#include "core/results/special_files.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }
bool isBedCell(int b) { return b >= 1 && b <= NoBedCells; }
bool isColumn(int i, int j) { return i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1; }

// Column walks stop at a missing neighbour and never take more steps than
// there are cells, so a damaged neighbour table cannot loop for ever.
int topCell(int c) {
    // The starting cell itself is not checked, so callers must pass a valid one; a cell with
    // nothing above it comes back unchanged.
    for (int n = 0; n < NoCells && isCell(Ccellt[c]); ++n) c = Ccellt[c];
    return c;
}

int firstActiveCell() { return std::max(CellFirst, 1); }
int lastActiveCell() { return std::min(CellLast, NoCells); }

double bedArea(int c) { return isFace(Csurfb[c]) ? Fareas[Csurfb[c]] : 0.0; }

struct ColumnFlow {
    double depth;
    double speed;  // depth-averaged horizontal speed
};

ColumnFlow columnFlow(int bottom) {
    double h = 0, s = 0;
    int c = bottom;
    // Ckdist is half a cell height, hence the doubling of the sum at the end. The speed needs no
    // such factor: Ckdist 0.5 and 1.0 with speeds 1 and 2 give depth 3 and speed 2.5 / 1.5 = 1.67.
    for (int n = 0; n < NoCells && isCell(c); ++n, c = Ccellt[c]) {
        h += Ckdist[c];
        s += Ckdist[c] * std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
    }
    return {2 * h, h > 0 ? s / h : 0.0};
}

// Class 0..19 of a value against the largest one; everything is class 0 when
// the largest value is 0 (a dry or still case).
int habitatClass(double value, double largest) {
    if (!(largest > 0)) return 0;
    // Taking off 0.01 keeps a value on a class limit in the lower class: half the largest gives
    // 9.99 and class 9, the largest itself 19.99 and class 19. A value of 0 gives -0.01, which the
    // cast turns into 0.
    const int k = static_cast<int>(20.0 * value / largest - 0.01);
    return std::max(0, std::min(19, k));
}

// Profile lines along the middle j line of every slide block.
void writeProfileLines(std::FILE* f) {
    for (int n = 1; n <= NoBlocks && n <= MaxBlocks; ++n) {
        const BlockRecord& b = BlockTable[n];
        if (b.slide != 1) continue;
        const int jm = (b.jstart + b.jend) / 2;
        for (int i = b.istart; i <= b.iend; ++i) {
            if (!isColumn(i, jm)) continue;
            // Level 0 of zval holds the number of the column's lowest cell as a double; columns
            // without one get no line.
            const int lowest = static_cast<int>(zval[i][jm][0]);
            if (!isCell(lowest)) continue;
            const int bed = Cbedcell[lowest];
            const int t = topCell(lowest);
            // Both bed arrays are optional; a missing array or bed cell gives 0, so the line keeps
            // its four values.
            const double waterLevel = Bwaterlevel && isBedCell(bed) ? Bwaterlevel[bed] : 0.0;
            const double groundWater = Bgroundwater && isBedCell(bed) ? Bgroundwater[bed] : 0.0;
            std::fprintf(f, "%lf %lf %lf %lf\n", Cxcenter[t], Czcenter[t] + Ckdist[t], waterLevel, groundWater);
        }
    }
}

constexpr const char* ProfileHeader = "X, Zsurf, Zthixo, Zgroundwater\n\n";

}  // namespace

void warnCannotOpen(const char* name) { logPrintf("Warning: cannot open file '%s'\n", name); }

// Covers cells 1 to NoCells, not just the active range. Without a concentration array the last of
// the eleven columns is 0.
void writeDabikTable() {
    FileWriteScope writing;
    CNumericScope numbers;
    const bool numbered = numberedOutput();
    const std::string name = numbered ? firstFreeName("dabik_", 5, 0, ".dat") : "DabikPkt.dat";
    OutputFile out(name, "w");
    std::FILE* f = out.get();
    if (!f) cannotWrite(numbered ? name.c_str() : "DabikPtk.dat");
    for (int c = 1; c <= NoCells; ++c)
        std::fprintf(f, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %le\n", Cxcenter[c], Cycenter[c], Czcenter[c],
                     Cxvel[c], Cyvel[c], Czvel[c], Cpres[c], Ckinen[c], Cepsilon[c], Cgamma[c],
                     Cconc ? Cconc[0][c] : 0.0);
    out.close();
}

void writeBeddataSim() {
    FileWriteScope writing;
    CNumericScope numbers;
    OutputFile out("beddata.sim", "w");
    std::FILE* f = out.get();
    if (!f) {
        warnCannotOpen("beddata.sim");
        return;
    }
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellb[c] == 0) std::fprintf(f, "%lf %lf %lf\n", Cxcenter[c], Cycenter[c], Czcenter[c] - Ckdist[c]);
    out.close();
}

void writePlonex() {
    FileWriteScope writing;
    CNumericScope numbers;
    OutputFile out("plonex", "w");
    std::FILE* f = out.get();
    if (!f) {
        warnCannotOpen("plonex");
        return;
    }
    // Corners 1-2 face the Ccells neighbour, 2-3 Ccelle, 4-3 Ccelln and 1-4 Ccellw. A side is
    // written when that neighbour is 0, so a bottom cell can give several lines or none.
    auto mid = [f](int a, int b) { std::fprintf(f, "%lf %lf\n", 0.5 * (Px[a] + Px[b]), 0.5 * (Py[a] + Py[b])); };
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] != 0) continue;
        if (Ccells[c] == 0) mid(Cpoint1[c], Cpoint2[c]);
        if (Ccelle[c] == 0) mid(Cpoint2[c], Cpoint3[c]);
        if (Ccelln[c] == 0) mid(Cpoint4[c], Cpoint3[c]);
        if (Ccellw[c] == 0) mid(Cpoint1[c], Cpoint4[c]);
    }
    out.close();
}

void writeHabitat() {
    FileWriteScope writing;
    CNumericScope numbers;
    const int first = firstActiveCell(), last = lastActiveCell();
    double maxDepth = 0, maxSpeed = 0;
    // The maxima must be complete before any column can be classed, so the columns are walked
    // twice.
    for (int c = first; c <= last; ++c) {
        if (Ccellb[c] != 0) continue;
        const ColumnFlow col = columnFlow(c);
        maxDepth = std::max(maxDepth, col.depth);
        maxSpeed = std::max(maxSpeed, col.speed);
    }
    double depthArea[20] = {}, speedArea[20] = {};
    for (int c = first; c <= last; ++c) {
        if (Ccellb[c] != 0) continue;
        const ColumnFlow col = columnFlow(c);
        // Depth and speed are classed independently and each receives the whole bed area, so both
        // area columns add up to the same total.
        depthArea[habitatClass(col.depth, maxDepth)] += bedArea(c);
        speedArea[habitatClass(col.speed, maxSpeed)] += bedArea(c);
    }
    OutputFile out("habitat", "w");
    std::FILE* f = out.get();
    if (!f) {
        warnCannotOpen("habitat");
        return;
    }
    std::fprintf(f, "Depth (m), area (m2), velocity (m/s), area(m2)\n");
    // Row k shows the upper limit of class k - 1: with a largest depth of 4, row 5 shows 1.0.
    for (int k = 1; k <= 20; ++k)
        std::fprintf(f, "%lf %lf %lf %lf\n", k * maxDepth / 20, depthArea[k - 1], k * maxSpeed / 20, speedArea[k - 1]);
    out.close();
}

void writeSpeSlopingArea() {
    FileWriteScope writing;
    CNumericScope numbers;
    double sloping = 0, other = 0;
    for (int c = firstActiveCell(); c <= lastActiveCell(); ++c) {
        if (Ccellb[c] != 0) continue;
        const int t = topCell(c), face = Csurfb[c];
        if (!isFace(face)) continue;
        const double u = Cxvel[t], v = Cyvel[t];
        // Rounding can push the component slightly past 1, where acos would return NaN.
        const double nx = Fvecx[face], ny = Fvecy[face], nz = std::max(-1.0, std::min(1.0, Fvecz[face]));
        // The tilt of the bed normal in radians is multiplied by the cosine between the top cell's
        // velocity and the normal's horizontal part. A tilt of 0.4 counts as sloping when the flow
        // follows the normal, but at 60 degrees to it gives 0.2 and does not. The 1e-20 makes
        // still water give 0 instead of dividing by zero.
        const double downhill = std::acos(nz) * (u * nx + v * ny) / std::sqrt((u * u + v * v) * (nx * nx + ny * ny) + 1e-20);
        (downhill > 0.2967 ? sloping : other) += Fareas[face];
    }
    OutputFile out("ravavu.spe", "w");
    std::FILE* f = out.get();
    if (!f) {
        warnCannotOpen("ravavu.spe");
        return;
    }
    std::fprintf(f, "Fraction of sloping area: %lf\n", sloping / (sloping + other + 1e-20));
    out.close();
}

void writeSpeDischarge() {
    FileWriteScope writing;
    CNumericScope numbers;
    const BlockRecord& b = BlockTable[1];
    const int i = b.iend / 2 - 1, j = b.jend / 2 - 1;
    int c = isColumn(i, j) ? static_cast<int>(zval[i][j][0]) : 0;
    double flux = 0, velocityArea = 0;
    if (isCell(c)) {
        c = topCell(c);
        // Going to the last Ccells neighbour first lets the Ccelln walk below start at one end and
        // cross the whole section. Both walks stay in the top cells, and the inner loop descends
        // from each.
        for (int n = 0; n < NoCells && isCell(Ccells[c]); ++n) c = Ccells[c];
        int columns = 0;
        for (int top = c; isCell(top) && columns < NoCells; top = Ccelln[top], ++columns) {
            int steps = 0;
            for (int d = top; isCell(d) && steps < NoCells; d = Ccellb[d], ++steps) {
                const int e = Csurfe[d];
                if (!isFace(e)) continue;
                flux += Fflux[e];
                velocityArea += Cxvel[d] * Fareas[e];
            }
        }
    }
    OutputFile out("ravavu.spe", "w");
    std::FILE* f = out.get();
    if (!f) {
        warnCannotOpen("ravavu.spe");
        return;
    }
    // The flux sum is printed as stored and only the velocity sum is multiplied by 1000. Without a
    // valid starting cell both are 0.
    std::fprintf(f, "Discharge (l/s): flux: %lf, velocity*area: %lf\n", flux, 1000 * velocityArea);
    out.close();
}

void writeSpeProfile() {
    FileWriteScope writing;
    CNumericScope numbers;
    const std::string name = numberedOutput() ? firstFreeName("ravavu.spe", 4, 0) : "ravavu.spe";
    OutputFile out(name, "w");
    std::FILE* f = out.get();
    if (!f) {
        warnCannotOpen(name.c_str());
        return;
    }
    std::fprintf(f, "%s time: %lf seconds\n", caseTitle().c_str(), stimet);
    std::fprintf(f, "%s", ProfileHeader);
    writeProfileLines(f);
    out.close();
}

void writeSpeProfileAppended() {
    FileWriteScope writing;
    CNumericScope numbers;
    // The first call empties whatever file is there and closes it before the append below opens it
    // again.
    if (!SpeHeaderWritten) {
        OutputFile spe("ravavu.spe", "w");
        if (!spe) {
            warnCannotOpen("ravavu.spe");
            return;
        }
        spe.close();
    }
    OutputFile out("ravavu.spe", "a");
    std::FILE* f = out.get();
    if (!f) {
        warnCannotOpen("ravavu.spe");
        return;
    }
    if (!SpeHeaderWritten) {
        std::fprintf(f, "%s\n", caseTitle().c_str());
        std::fprintf(f, "%s", ProfileHeader);
        // Set only after the header is written, so a call that failed to open the file leaves it 0
        // and the next one starts afresh.
        SpeHeaderWritten = 1;
    }
    std::fprintf(f, "\nTime: %lf seconds\n", stimet);
    writeProfileLines(f);
    out.close();
}
