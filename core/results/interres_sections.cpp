/*
 * Samples the flow field along the line of interpolation points and writes discharges and vertical
 * sections from it. writeSectionProducts checks the arrays and picks the products; each product
 * opens its own file and lets a Walk carry the four cells of a point from the surface to the bed,
 * averaging their values by plan-distance weights. The even-level section instead fixes a level
 * and asks interresValue for the value of each column there. In a VTK file the points and the
 * values are matched by position alone, so both loops must run through points and levels in the
 * same order and number.
 */
#include "core/results/interres_sections.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"
#include "core/results/plan_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

int s11() { return f329Position(11); }
// The products differ in both numbers, so one call writes at most two of them: one chosen by F 48
// and one by the switch.
bool asked(int f48, int s) { return Fint(48) == f48 || s11() == s; }

// The fixed name, or the series' next free name with P 10 or P 15.
std::string productName(const char* fixed, const char* prefix, int digits, const char* suffix) {
    return numberedOutput() ? firstFreeSeriesName(prefix, digits, suffix) : std::string(fixed);
}

OutputFile openProduct(const std::string& name) {
    OutputFile out(name, "w");
    if (!out) cannotWrite(name.c_str());
    return out;
}

// A neighbour number outside 1..NoCells counts as no cell, so 0 marks the end of a column.
int below(int c) {
    const int b = Ccellb[c];
    return b >= 1 && b <= NoCells ? b : 0;
}
int above(int c) {
    const int t = Ccellt[c];
    return t >= 1 && t <= NoCells ? t : 0;
}

// The four cells of a point walking down their columns together.
struct Walk {
    int cell[4];
    double weight[4];
    explicit Walk(const SectionPoint& p) {
        // A point that was not found gets four cells 0 with weight 0. The sums skip cell 0, so
        // entry 0 of a field is not read for it.
        for (int m = 0; m < 4; ++m) {
            cell[m] = p.found ? p.cell[m] : 0;
            weight[m] = cell[m] != 0 ? p.weight[m] : 0.0;
        }
    }
    double weights() const { return weight[0] + weight[1] + weight[2] + weight[3]; }
    // The sum is not divided by the weights; the caller does that, with the weights at the top or
    // at the current level as its product needs.
    template <typename F>
    double sum(F value) const {
        double s = 0;
        for (int m = 0; m < 4; ++m)
            if (cell[m] != 0) s += weight[m] * value(cell[m]);
        return s;
    }
    // Each cell moves to the cell below; one without keeps its place and,
    // unless it keeps its weight, weighs 0 from now on.
    void down(bool keepWeight) {
        // Example: weights 2 and 1, the second column ending first. Without keepWeight the deeper
        // levels average the first column alone; with it the lowest cell of the second still
        // counts for one third.
        for (int m = 0; m < 4; ++m) {
            if (cell[m] == 0) continue;
            const int b = below(cell[m]);
            if (b != 0)
                cell[m] = b;
            else if (!keepWeight)
                weight[m] = 0;
        }
    }
};

// Sums velocity times half cell height down the columns, using the component across the local
// direction of the line.
void dischargeLine(const SectionPoint* p, int n) {
    const std::string name = productName("interres14", "interres14.", 3, "");
    OutputFile out = openProduct(name);
    std::FILE* f = out.get();
    for (int k = 0; k < n; ++k) {
        std::fprintf(f, "Q %lf %lf ", p[k].x, p[k].y);
        double dx = 0, dy = 0;
        if (n > 1) {
            if (k == 0) {
                dx = p[1].x - p[0].x;
                dy = p[1].y - p[0].y;
            } else if (k == n - 1) {
                dx = p[k].x - p[k - 1].x;
                dy = p[k].y - p[k - 1].y;
            } else {
                // Inner points take the direction between their two neighbours. The halving has no
                // effect on the result, as the vector is scaled to length 1 below.
                dx = (p[k + 1].x - p[k - 1].x) / 2;
                dy = (p[k + 1].y - p[k - 1].y) / 2;
            }
        }
        // The small term avoids a division by zero when the points coincide; the direction is then
        // 0 and so is the discharge of that point.
        const double len = std::hypot(dx, dy) + 1e-20;
        const double ex = dx / len, ey = dy / len;
        Walk w(p[k]);
        double q = 0, qx = 0, qy = 0;
        // Levels below the deepest column add 0: all weights have dropped to 0 by then, and the
        // 1e-20 in div keeps the division defined.
        for (int level = 0; level <= nk; ++level) {
            const double div = w.weights() + 1e-20;
            q += w.sum([ex, ey](int c) { return (Cxvel[c] * ey - Cyvel[c] * ex) * Ckdist[c]; }) / div;
            qx += w.sum([](int c) { return Cxvel[c] * Ckdist[c]; }) / div;
            qy += w.sum([](int c) { return Cyvel[c] * Ckdist[c]; }) / div;
            w.down(false);
        }
        // A single point has no line: it is taken across the flow.
        if (n == 1) q = std::hypot(qx, qy);
        // Ckdist is half a cell height, hence the factor 2: one cell with Ckdist 0.5 and a
        // velocity of 3 across the line gives 2 * 1.5 = 3. The sign, which depends on the
        // direction of the line, is dropped.
        std::fprintf(f, "%lf\n", 2 * std::fabs(q));
    }
    out.close();
}

// The levels are the first dimension, which varies fastest in VTK, so all levels of a point are
// written before the next point.
void vtkHeader(std::FILE* f, int levels, int n) {
    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, "KOBRU 2 %s \n", caseTitle().c_str());
    std::fprintf(f, "ASCII\n");
    std::fprintf(f, "DATASET STRUCTURED_GRID\n");
    std::fprintf(f, "DIMENSIONS %d %d %d\n", levels, n, 1);
    std::fprintf(f, "POINTS %d float\n", levels * n);
}

// Points of the cell-level sections: per point the surface, the cell
// centres downward and, once D is exhausted, D's bed share.
void cellLevelGeometry(std::FILE* f, const SectionPoint* p, int n) {
    vtkHeader(f, nk + 1, n);
    double s = 0;
    for (int k = 0; k < n; ++k) {
        if (k > 0) s += std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y);
        Walk w(p[k]);
        const double div = w.weights();
        // A point without cells has weight 0; dividing by 1 instead writes its levels as 0.
        const double safe = div > 0 ? div : 1.0;
        std::fprintf(f, "%lf %lf %lf\n", s, 0.0, w.sum([](int c) { return Czcenter[c] + Ckdist[c]; }) / safe);
        bool exhausted = false;
        for (int level = nk; level >= 1; --level) {
            double z = w.sum([](int c) { return Czcenter[c]; });
            // z is still the undivided sum, so the half height of D's lowest cell enters with D's
            // weight. It moves D's share from that cell's centre to its bottom.
            if (exhausted) z -= w.weight[0] * Ckdist[w.cell[0]];
            std::fprintf(f, "%lf %lf %lf\n", s, 0.0, z / safe);
            // Tested before the step down, so the centre of D's lowest cell is written once before
            // the bed takes its place.
            if (w.cell[0] != 0 && below(w.cell[0]) == 0) exhausted = true;
            w.down(true);
        }
    }
    std::fprintf(f, "\nPOINT_DATA %d\n", (nk + 1) * n);
}

// One line of nk + 1 values per point, surface first: the top cells twice,
// then one step down per value.
template <typename F>
void cellLevelValues(std::FILE* f, const SectionPoint* p, int n, bool keepWeight, const char* format, F value) {
    for (int k = 0; k < n; ++k) {
        Walk w(p[k]);
        // v = 0 is the surface and v = 1 the top cell centre. Both show the top cells, so the walk
        // starts moving only after v = 1.
        for (int v = 0; v <= nk; ++v) {
            std::fprintf(f, format, w.sum(value) / (w.weights() + 1e-20));
            if (v >= 1) w.down(keepWeight);
        }
        std::fputc('\n', f);
    }
}

// A negative number of fractions counts as 0, so row 0 of Cconc is still written.
int sizeRows() { return std::max(nfractions, 0); }

void velocitySection(const SectionPoint* p, int n) {
    const std::string name = productName("ParaView2c.vtk", "pav2c_", 5, ".vtk");
    OutputFile out = openProduct(name);
    std::FILE* f = out.get();
    cellLevelGeometry(f, p, n);
    std::fprintf(f, "SCALARS Velocities float\n");
    std::fprintf(f, "LOOKUP_TABLE default\n");
    cellLevelValues(f, p, n, false, "%lf ", [](int c) { return std::hypot(Cxvel[c], Cyvel[c]); });
    out.close();
}

void concentrationSection(const SectionPoint* p, int n) {
    const std::string name = productName("ParaView2cc.vtk", "pav2cc_", 5, ".vtk");
    OutputFile out = openProduct(name);
    std::FILE* f = out.get();
    cellLevelGeometry(f, p, n);
    // Without concentrations the file holds the geometry only.
    for (int s = 0; s <= sizeRows() && Cconc; ++s) {
        std::fprintf(f, "SCALARS Concentrations_%d float\n", s);
        std::fprintf(f, "LOOKUP_TABLE default\n");
        const double* conc = Cconc[s];
        cellLevelValues(f, p, n, true, "%le ", [conc](int c) { return conc[c]; });
    }
    out.close();
}

void evenLevelSection(const SectionPoint* p, int n) {
    const std::string name = productName("ParaView2cc.vtk", "pav2cc_", 5, ".vtk");
    OutputFile out = openProduct(name);
    std::FILE* f = out.get();
    // Half as many intervals again as there are cell levels, rounded down: nk = 5 gives M = 7 and
    // thus 8 levels per point.
    const int M = 3 * nk / 2;
    vtkHeader(f, M + 1, n);
    double s = 0;
    for (int k = 0; k < n; ++k) {
        // Across a break the section advances by a fixed 0.1, so separate lines stand side by side
        // without the real gap.
        if (k > 0) s += p[k - 1].breakAfter ? 0.1 : std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y);
        Walk w(p[k]);
        const double div = w.weights() + 1e-20;
        const double surface = w.sum([](int c) { return Czcenter[c] + Ckdist[c]; }) / div;
        // M + 1 steps are enough to reach the lowest cell of a column of nk cells. The weights are
        // kept, so div stays valid for the bed.
        for (int step = 0; step <= M; ++step) w.down(true);
        const double bed = w.sum([](int c) { return Czcenter[c] - Ckdist[c]; }) / div;
        for (int m = 0; m <= M; ++m)
            std::fprintf(f, "%lf %lf %lf\n", s, 0.0, bed * m / M + surface * (1.0 - static_cast<double>(m) / M));
    }
    std::fprintf(f, "\nPOINT_DATA %d\n", n * (M + 1));
    for (int size = 0; size <= sizeRows() && Cconc; ++size) {
        std::fprintf(f, "SCALARS Concentrations_%d float\n", size);
        std::fprintf(f, "LOOKUP_TABLE default\n");
        const double* conc = Cconc[size];
        for (int k = 0; k < n; ++k) {
            const Walk w(p[k]);
            const double div = w.weights() + 1e-20;
            const double surface = w.sum([](int c) { return Czcenter[c] + Ckdist[c]; }) / div;
            Walk low(p[k]);
            for (int step = 0; step <= M; ++step) low.down(true);
            const double bed = low.sum([](int c) { return Czcenter[c] - Ckdist[c]; }) / div;
            // The levels must equal those of the geometry loop above. One z serves all four
            // columns, whatever their own cell heights are.
            for (int m = 0; m <= M; ++m) {
                const double z = bed * m / M + surface * (1.0 - static_cast<double>(m) / M);
                std::fprintf(f, "%le ", w.sum([conc, z](int c) { return interresValue(conc, z, c); }) / div);
            }
            std::fputc('\n', f);
        }
    }
    out.close();
}

}  // namespace

// Walks from c towards z until a centre lies beyond it or the column ends, then interpolates
// between the last two cells. With centres 1 and 2 and half heights 0.5, z = 1.25 gives t = 0.25:
// a quarter of the upper value and three quarters of the lower. Below the lowest centre t is
// negative, so the result can leave the range of the two values.
double interresValue(const double* values, double z, int c) {
    const double zc = Czcenter[c];
    if (z < zc) {
        if (below(c) == 0) return values[c];
        while (below(c) != 0 && !(z > Czcenter[c])) c = below(c);
        // Relies on the cells of a column being numbered consecutively upwards; the cell just left
        // is then c + 1, and c - 1 in the upward branch.
        const int up = c + 1;
        const double t = (z - Czcenter[c]) / (Ckdist[c] + Ckdist[up]);
        return t * values[up] + (1 - t) * values[c];
    }
    if (z > zc) {
        if (above(c) == 0) return values[c];
        while (above(c) != 0 && !(Czcenter[c] > z)) c = above(c);
        const int down = c - 1;
        const double t = (Czcenter[c] - z) / (Ckdist[c] + Ckdist[down]);
        return t * values[down] + (1 - t) * values[c];
    }
    return values[c];
}

void writeSectionProducts(const SectionPoint* points, int n) {
    if (n < 1 || !Ccellb || !Ccellt || !Czcenter || !Ckdist || !Cxvel || !Cyvel) return;
    FileWriteScope writing;
    CNumericScope numbers;
    // Only the first point outside the grid is logged; the products still write every point.
    for (int k = 0; k < n; ++k)
        if (!points[k].found) {
            logPrintf("Warning: interpol point %d is more than 10 000 meters outside grid\n", k);
            break;
        }
    if (asked(14, 102)) dischargeLine(points, n);
    if (asked(12, 103)) velocitySection(points, n);
    if (asked(16, 104)) concentrationSection(points, n);
    if (asked(20, 120)) evenLevelSection(points, n);
}
