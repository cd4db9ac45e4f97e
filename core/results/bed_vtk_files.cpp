/*
 * Writes the bed layers of one grid block as legacy ASCII VTK files: vertical sections along one
 * grid line, a body of separate hexahedra, and two structured grids. The public writers first
 * check the block and arrays, then pick a file name, write the geometry and last the scalars. The
 * format ties values to cells or points by position alone, so a scalar pass must walk columns and
 * layers in the same order, with the same columns skipped, as the geometry pass. Layer 0 lies at
 * the bottom on the base level, and bed cell 0 means a column without bed. The section writer can
 * also append a volume check to "bedtest".
 */
#include "core/results/bed_vtk_files.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_snmiq.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/export_variables.h"
#include "core/results/output_support.h"
#include "core/results/plan_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// 0 until writeBedtest has created "bedtest" with its heading; later calls only append. Setting it
// back to 0 makes the next call start the file anew.
int BedtestHeaderWritten = 0;
int TracerWarningWritten = 0;

namespace {

// Tracer sizes by number of sizes; other counts define none.
const int Tracer18[] = {2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17};
const int Tracer10[] = {3, 5, 7, 9};

// The entries are size numbers counted from 1, as in the second index of BSedDistrib. A count of 0
// goes with a null pointer, so loops must run on the count.
struct TracerSizes {
    const int* sizes;
    int count;
};

// The counts given here must equal the lengths of the two lists, since tracer() reads that many
// entries.
TracerSizes tracerSizes() {
    if (nfractions == 18) return {Tracer18, 12};
    if (nfractions == 10) return {Tracer10, 4};
    return {nullptr, 0};
}

// Whether the block's columns and the layer arrays can be read.
bool bedBlockReadable(int block) {
    // The range test has to come first: the next line indexes BlockTable with the number.
    if (block < 1 || block > NoBlocks || block > MaxBlocks) return false;
    return latticeFits(BlockTable[block]) && pointbed && BlayerTop && BSedDistrib && Surfaces;
}

// The upper bound keeps size numbers inside the local array of d50, and a negative count gives
// loops that do not run.
int sizes() { return std::min(std::max(nfractions, 0), MaxSedimentFractions); }

// Bed cell of a column; 0 when there is none.
int bedCellOf(int i, int j) {
    // A number beyond NoBedCells counts as no bed cell, so the layer arrays are not indexed with
    // it.
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

// Index of the top layer drawn for bed cell b (bounded by the stored layers);
// -1 for no bed cell.
int topLayer(int b) {
    if (b == 0) return -1;
    // A bed cell gives at least 0, so layer 0 is drawn even when BlayerTop is negative. Callers
    // use the result plus one as the number of layers, which becomes 0 for a column without a bed
    // cell.
    return std::min(std::max(BlayerTop[b], 0), std::max(Fint(134), 0));
}

// Column (i, j) lies between grid lines i - 1 and i, and j - 1 and j. The value is the mean of its
// four corner points, so i and j must be at least 1.
double mean4(double** a, int i, int j) { return (a[i][j] + a[i - 1][j] + a[i - 1][j - 1] + a[i][j - 1]) / 4; }

// Lowest non-erodible level of column (i, j).
double baseLevel(int i, int j) { return mean4(Surfaces[3], i, j); }

// Index 0 of the second dimension holds the layer's thickness; the shares of the sizes start at 1.
double thickness(int l, int b) { return BSedDistrib[l][0][b]; }
double fraction(int l, int s, int b) { return BSedDistrib[l][s][b]; }

// The shares are copied because BSedDistrib has the bed cell as its last index, while
// percentileDiameter takes one array over the sizes. Slot 0 stays 0 and must not receive the
// thickness.
double d50(int l, int b) {
    double f[MaxSedimentFractions + 2] = {};
    const int n = sizes();
    for (int s = 1; s <= n; ++s) f[s] = fraction(l, s, b);
    return percentileDiameter(f, n, 0.5);
}

// The comparison is strict, so on equal shares the lower size number wins: 0.4, 0.4, 0.2 gives
// Diameter[1]. A layer whose shares are all zero gives 0.
double dominantSize(int l, int b) {
    double best = 0, d = 0;
    for (int s = 1; s <= sizes(); ++s)
        if (fraction(l, s, b) > best) {
            best = fraction(l, s, b);
            d = Diameter[s];
        }
    return d;
}

// With 10 sizes this is the sum of shares 3, 5, 7 and 9. Numbers above the bounded size count are
// left out.
double tracer(int l, int b, const TracerSizes& t) {
    double sum = 0;
    for (int k = 0; k < t.count; ++k)
        if (t.sizes[k] <= sizes()) sum += fraction(l, t.sizes[k], b);
    return sum;
}

// The tracer scalar is asked for (F 433) and defined for the size count; the
// first miss of a program run gets a log line.
bool tracerWritten(const TracerSizes& t) {
    // Asked first, so that a run without F 433 gets no warning about its number of sizes.
    if (Fint(433, 1) <= 0) return false;
    if (t.count > 0) return true;
    if (!TracerWarningWritten) {
        TracerWarningWritten = 1;
        logPrintf("Warning: no tracer sizes are defined for %d sizes\n", nfractions);
    }
    return false;
}

std::string lineName(const char* fixed, const char* series, int line) {
    if (Pint(10) == 0) return fixed;
    return firstFreeSeriesName(std::string(series) + std::to_string(line) + "_", 5, ".vtk");
}

// Callers use the returned file without testing it again; a failed opening is dealt with here.
OutputFile openOrEnd(const std::string& name, const char* mode) {
    OutputFile out(name, mode);
    if (!out) cannotWrite(name.c_str());
    return out;
}

// The title serves as the printf format, so it must hold exactly one %s, which takes the case
// title.
void header(std::FILE* f, const char* title) {
    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, title, caseTitle().c_str());
    std::fprintf(f, "ASCII\n");
}

// The columns of one grid line: (i, j) of the k-th column.
struct BedLine {
    bool alongI;  // columns i = istart .. iend of line j, else j = jstart .. jend of line i
    int line, first, last;
    int i(int k) const { return alongI ? k : line; }
    int j(int k) const { return alongI ? line : k; }
};

// The cell data of a line file: one text line per column, layers upward.
template <typename Value>
void lineScalar(std::FILE* f, const BedLine& L, const char* name, Value value) {
    // The value function prints its own separator as well as the number. Columns without a bed
    // cell are passed over because lineFile made no polygons for them; a placeholder here would
    // shift all later values onto the wrong polygons.
    std::fprintf(f, "\nSCALARS %s float 1\n", name);
    std::fprintf(f, "LOOKUP_TABLE default\n");
    for (int k = L.first; k <= L.last; ++k) {
        const int b = bedCellOf(L.i(k), L.j(k));
        const int top = topLayer(b);
        if (top < 0) continue;
        for (int l = 0; l <= top; ++l) value(l, b);
        std::fputc('\n', f);
    }
}

void lineFile(const BedLine& L, const std::string& name) {
    OutputFile out = openOrEnd(name, "w");
    std::FILE* f = out.get();
    header(f, "KOBRU 2 2D bed file %s \n");
    // VTK wants the counts ahead of the data, so the layers are counted in a pass of their own.
    // Three columns with top layers 1, none and 0 give 2 + 0 + 1 = 3 polygons and 12 points.
    int n = 0;
    for (int k = L.first; k <= L.last; ++k) n += topLayer(bedCellOf(L.i(k), L.j(k))) + 1;
    std::fprintf(f, "DATASET POLYDATA\n");
    std::fprintf(f, "POINTS %d float\n", 4 * n);
    double s0 = 0;
    for (int k = L.first; k <= L.last; ++k) {
        const int i = L.i(k), j = L.j(k);
        const int b = bedCellOf(i, j);
        double xA, yA, xB, yB;
        if (L.alongI) {
            // Laid out by the distance along the line.
            const double s1 = s0 + std::hypot(Xgrid[i][j] - Xgrid[i - 1][j], Ygrid[i][j] - Ygrid[i - 1][j]);
            // The distance s0 also grows over columns without a bed cell, so these leave a gap of
            // their true width in the section instead of closing up.
            xA = s0;
            xB = s1;
            yA = (Ygrid[i - 1][j] + Ygrid[i - 1][j - 1]) / 2;
            yB = (Ygrid[i][j] + Ygrid[i][j - 1]) / 2;
            s0 = s1;
        } else {
            // Sections across the block keep plan coordinates: x is the mean of grid lines i - 1
            // and i, y is taken on grid line i alone.
            xA = (Xgrid[i][j - 1] + Xgrid[i - 1][j - 1]) / 2;
            yA = Ygrid[i][j - 1];
            xB = (Xgrid[i][j] + Xgrid[i - 1][j]) / 2;
            yB = Ygrid[i][j];
        }
        // Layers are stacked upward from the base level, so the top of one is the bottom of the
        // next.
        double z = baseLevel(i, j);
        for (int l = 0; l <= topLayer(b); ++l) {
            // The four points go round the layer: bottom A, bottom B, top B, top A. Any other
            // order would give a polygon that crosses itself.
            std::fprintf(f, "%lf %lf %lf  %lf %lf %lf  ", xA, yA, z, xB, yB, z);
            z += thickness(l, b);
            std::fprintf(f, "%lf %lf %lf  %lf %lf %lf\n", xB, yB, z, xA, yA, z);
        }
    }
    // The second number counts all integers in the list, five per polygon: the corner count and
    // four indices. Points are not shared between layers, so polygon 2 has points 8 to 11.
    std::fprintf(f, "\nPOLYGONS %d %d\n", n, 5 * n);
    for (int k = 0; k < n; ++k) std::fprintf(f, "4 %d %d %d %d\n", 4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
    std::fprintf(f, "\nCELL_DATA %d\n", n);

    lineScalar(f, L, "D50", [f](int l, int b) { writeVtkValue(f, d50(l, b)); });
    if (Fint(462) > 0)
        for (int s = 1; s <= sizes(); ++s) {
            const std::string scalar = "Sediment_fraction_" + std::to_string(s);
            lineScalar(f, L, scalar.c_str(), [f, s](int l, int b) { writeVtkValue(f, fraction(l, s, b)); });
        }
    lineScalar(f, L, "Dominant_size", [f](int l, int b) { std::fprintf(f, " %lf", dominantSize(l, b)); });
    const TracerSizes t = tracerSizes();
    if (tracerWritten(t))
        lineScalar(f, L, "Tracer", [f, &t](int l, int b) { std::fprintf(f, " %lf", tracer(l, b, t)); });
    out.close();
    StatusText.set("have written ParaBed file  ");
}

// The continuity test file of the whole block, one block of lines per call.
void writeBedtest(const BlockRecord& blk) {
    // The heading is written in mode "w" and that file closed before the same name is opened again
    // for appending below.
    if (!BedtestHeaderWritten) {
        OutputFile out = openOrEnd("bedtest", "w");
        std::FILE* f = out.get();
        std::fprintf(f, "Continuity test file: Bed defect, Bedmove[b],Sum BSedDistrib[0], Surf[OR]-Surf[LB], Cxvel, "
                        "Cyvel, Ckinen\n\n");
        out.close();
        BedtestHeaderWritten = 1;
    }
    OutputFile out = openOrEnd("bedtest", "a");
    std::FILE* f = out.get();
    std::fprintf(f, "\nIter %d\n\n", Iter.load());
    // Surfaces[5] is there only with more than five surface layers; without it the bed change
    // counts as 0.
    const bool moved = NoSurfaceLayers > 5;
    for (int i = blk.istart; i <= blk.iend; ++i)
        for (int j = blk.jstart; j <= blk.jend; ++j) {
            const int b = bedCellOf(i, j);
            double T = 0;
            // T is the total thickness of the layers and D the height of level 0 above the base.
            // The first number printed, H - T + D, is zero when the layers account for the bed
            // change: T = 0.5, D = 0.4 and H = 0.1 give 0.
            for (int l = 0; l <= topLayer(b); ++l) T += thickness(l, b);
            const double LB = baseLevel(i, j);
            const double D = mean4(Surfaces[0], i, j) - LB;
            const double H = moved ? Surfaces[5][i][j] : 0.0;
            std::fprintf(f, "%lf %lf %lf %lf %lf %lf", H - T + D, H, T - D, T, D, LB);
            // Columns without a bed cell, or whose cell number is outside 1..NoCells, print zeros,
            // so that the lines keep their nine numbers.
            const int c = b != 0 && Bcellb ? Bcellb[b] : 0;
            const bool wet = c >= 1 && c <= NoCells;
            std::fprintf(f, " %lf %lf %lf\n", wet ? Cxvel[c] : 0.0, wet ? Czvel[c] : 0.0, wet ? Ckinen[c] : 0.0);
        }
    out.close();
}

// The grid line of a line file: 0 the middle line; nothing (-1) for a
// negative line, line 1 or one beyond the block.
int chosenLine(int line, int first, int last) {
    if (line < 0 || line == 1 || line > last) return -1;
    return line == 0 ? (first + last) / 2 : line;
}

// The 3D layer file's numbered series, shared with the structured variants.
std::string bed3Name(const char* fixed) {
    return Pint(10) != 0 ? firstFreeSeriesName("pab3_", 5, ".vtk") : std::string(fixed);
}

}  // namespace

void writeParaBed2D(int block, int j) {
    if (!bedBlockReadable(block)) return;
    const BlockRecord& blk = BlockTable[block];
    const int line = chosenLine(j, blk.jstart, blk.jend);
    if (line < 0) return;
    FileWriteScope writing;
    CNumericScope numbers;
    lineFile({true, line, blk.istart, blk.iend}, lineName("ParaBed2D.vtk", "pab2_", line));
    // The check covers all columns of the block, not just the line drawn. It is reached only when
    // the line was accepted, and writeParaBed2DC does not run it.
    if (Fint(404, 1) == 5) writeBedtest(blk);
}

void writeParaBed2DC(int block, int i) {
    if (!bedBlockReadable(block)) return;
    const BlockRecord& blk = BlockTable[block];
    const int line = chosenLine(i, blk.istart, blk.iend);
    if (line < 0) return;
    FileWriteScope writing;
    CNumericScope numbers;
    lineFile({false, line, blk.jstart, blk.jend}, lineName("ParaBed2DC.vtk", "pabc2_", line));
}

void writeParaBed3D(int block) {
    if (!bedBlockReadable(block)) return;
    FileWriteScope writing;
    CNumericScope numbers;
    const BlockRecord& blk = BlockTable[block];
    const std::string name = bed3Name("ParaBed3D.vtk");
    OutputFile out = openOrEnd(name, "w");
    std::FILE* f = out.get();
    header(f, "KOBRU 2 3D bed file %s \n");
    // Counting pass for the headers, one hexahedron per layer, with the same limits as the point
    // and scalar loops below.
    int n = 0;
    for (int j = blk.jstart; j <= blk.jend; ++j)
        for (int i = blk.istart; i <= blk.iend; ++i) n += topLayer(bedCellOf(i, j)) + 1;
    std::fprintf(f, "DATASET UNSTRUCTURED_GRID\n");
    std::fprintf(f, "POINTS %d float\n", 8 * n);
    // Prints the four corners of a column at one level, going round it. Called for a layer's
    // bottom and then its top, this gives the eight points in the order VTK expects of a
    // hexahedron (cell type 12).
    auto corners = [f](int i, int j, double z) {
        std::fprintf(f, "%lf %lf %lf  ", Xgrid[i - 1][j - 1], Ygrid[i - 1][j - 1], z);
        std::fprintf(f, "%lf %lf %lf  ", Xgrid[i][j - 1], Ygrid[i][j - 1], z);
        std::fprintf(f, "%lf %lf %lf  ", Xgrid[i][j], Ygrid[i][j], z);
        std::fprintf(f, "%lf %lf %lf\n", Xgrid[i - 1][j], Ygrid[i - 1][j], z);
    };
    for (int j = blk.jstart; j <= blk.jend; ++j)
        for (int i = blk.istart; i <= blk.iend; ++i) {
            const int b = bedCellOf(i, j);
            double z = baseLevel(i, j);
            for (int l = 0; l <= topLayer(b); ++l) {
                corners(i, j, z);
                z += thickness(l, b);
                corners(i, j, z);
            }
        }
    // Nine integers per cell: the count 8 and eight indices. Neighbours do not share points, so
    // cell 1 simply has points 8 to 15.
    std::fprintf(f, "\nCELLS %d %d\n", n, 9 * n);
    for (int k = 0; k < n; ++k) {
        std::fprintf(f, "8");
        for (int p = 0; p < 8; ++p) std::fprintf(f, " %d", 8 * k + p);
        std::fputc('\n', f);
    }
    std::fprintf(f, "\nCELL_TYPES %d\n", n);
    for (int k = 0; k < n; ++k) std::fputs("12\n", f);
    std::fprintf(f, "\nCELL_DATA %d\n", n);

    // Walks j outside, i inside and layers upward, as the cells were written. Columns without a
    // bed cell have no cells and so get no values.
    auto scalar = [f, &blk](const std::string& title, auto value) {
        std::fprintf(f, "\nSCALARS %s float 1\n", title.c_str());
        std::fprintf(f, "LOOKUP_TABLE default\n");
        for (int j = blk.jstart; j <= blk.jend; ++j)
            for (int i = blk.istart; i <= blk.iend; ++i) {
                const int b = bedCellOf(i, j);
                if (b == 0) continue;
                for (int l = 0; l <= topLayer(b); ++l) writeVtkValueBefore(f, value(l, b));
                std::fputc('\n', f);
            }
    };
    // Here the tracer replaces the single fractions, whereas in the section files it is added to
    // the other scalars.
    if (Fint(433, 1) <= 0) {
        for (int s = 1; s <= sizes(); ++s)
            scalar("Sediment_fraction_" + std::to_string(s), [s](int l, int b) { return fraction(l, s, b); });
    } else {
        const TracerSizes t = tracerSizes();
        if (tracerWritten(t)) scalar("Tracer", [&t](int l, int b) { return tracer(l, b, t); });
    }
    out.close();
    StatusText.set("have written ParaBed file  ");
}

namespace {

// Opens a structured-grid bed file (ends the run when it cannot) and writes
// its header up to the point list.
OutputFile openStructuredBed(const std::string& name, int nx, int ny, int nz) {
    // Returns the file placed just after the POINTS line. The caller must then write exactly nx *
    // ny * nz points, with i running fastest, then j, then the level.
    OutputFile out = openOrEnd(name, "w");
    std::FILE* f = out.get();
    header(f, "KOBRU 2 bed file %s \n");
    std::fprintf(f, "DATASET STRUCTURED_GRID\n");
    std::fprintf(f, "DIMENSIONS %d %d %d\n", nx, ny, nz);
    std::fprintf(f, "POINTS %d float\n", nx * ny * nz);
    return out;
}

}  // namespace

void writeParaBed3(int block) {
    if (!bedBlockReadable(block) || !zval) return;
    FileWriteScope writing;
    CNumericScope numbers;
    const BlockRecord& blk = BlockTable[block];
    const std::string name = bed3Name("ParaBed3.vtk");
    const int layers = std::max(Fint(134), 0);
    // One point per column plus one more at either end, so columns 2 to 11 give 12 points. The
    // levels are the bed surface, one per layer and the base.
    const int nx = blk.iend - blk.istart + 3, ny = blk.jend - blk.jstart + 3, nz = layers + 2;
    OutputFile out = openStructuredBed(name, nx, ny, nz);
    std::FILE* f = out.get();
    auto corners = [](auto value, const LatticeIndex& x, const LatticeIndex& y) {
        return (value(x.a, y.a) + value(x.b, y.a) + value(x.b, y.b) + value(x.a, y.b)) / 4;
    };
    // Levels run from the top down. With 3 layers, bed level 10, base 9 and a column of 0.5 (layer
    // 0) and 0.2 (layer 1), levels -1 to 3 lie at 10, 9.8, 9.3, 9.3 and 9. A column with fewer
    // layers thus repeats a level, which keeps the lattice regular.
    for (int m = -1; m <= layers; ++m)
        for (int j = blk.jstart - 1; j <= blk.jend + 1; ++j) {
            const LatticeIndex y = latticeIndex(j, blk.jstart, blk.jend);
            for (int i = blk.istart - 1; i <= blk.iend + 1; ++i) {
                const LatticeIndex x = latticeIndex(i, blk.istart, blk.iend);
                const double px = corners([](int a, int b) { return Xgrid[a][b]; }, x, y);
                const double py = corners([](int a, int b) { return Ygrid[a][b]; }, x, y);
                const double zb = corners([](int a, int b) { return zval[a][b][1]; }, x, y);
                const double lb = corners([](int a, int b) { return Surfaces[3][a][b]; }, x, y);
                const int b = bedCellOf(x.column, y.column);
                double z = lb;
                if (m == -1) {
                    z = std::max(zb, lb);
                } else if (m < layers) {
                    double above = 0;
                    for (int l = topLayer(b); l >= 0 && l >= topLayer(b) - m; --l) above += thickness(l, b);
                    // The lower limit keeps a level from falling below the base when the layers
                    // are thicker than the bed is high.
                    z = std::max(zb - above, lb);
                }
                std::fprintf(f, "%lf %lf %lf\n", px, py, z);
            }
        }
    std::fprintf(f, "\nPOINT_DATA %d\n", nx * ny * nz);
    for (int s = 1; s <= sizes(); ++s) {
        std::fprintf(f, "\nSCALARS Sediment_fraction_%d float\n", s);
        std::fprintf(f, "LOOKUP_TABLE default\n");
        for (int m = -1; m <= layers; ++m)
            for (int j = blk.jstart - 1; j <= blk.jend + 1; ++j) {
                const LatticeIndex y = latticeIndex(j, blk.jstart, blk.jend);
                for (int i = blk.istart - 1; i <= blk.iend + 1; ++i) {
                    const int b = bedCellOf(latticeIndex(i, blk.istart, blk.iend).column, y.column);
                    // Levels -1 and 0 both take the top layer, and levels past the lowest layer
                    // keep layer 0. A structured grid needs a value at each point, so a column
                    // without a bed cell writes 0 instead of being skipped.
                    writeVtkValue(f, b == 0 ? 0.0 : fraction(std::max(0, topLayer(b) - std::max(m, 0)), s, b));
                }
                std::fputc('\n', f);
            }
    }
    out.close();
    StatusText.set("have written ParaView 3D file  ");
}

void writeParaBed3Cells(int block) {
    if (!bedBlockReadable(block) || !zval) return;
    FileWriteScope writing;
    CNumericScope numbers;
    const BlockRecord& blk = BlockTable[block];
    // Same fixed name and series as writeParaBed3; under the fixed name the later of the two calls
    // replaces the file.
    const std::string name = bed3Name("ParaBed3.vtk");
    const int layers = std::max(Fint(134), 0);
    // The points are the grid points themselves, one more than the columns in each direction, and
    // the values belong to the cells between them.
    const int nx = blk.iend - blk.istart + 2, ny = blk.jend - blk.jstart + 2, nz = layers + 1;
    OutputFile out = openStructuredBed(name, nx, ny, nz);
    std::FILE* f = out.get();
    // Thickness of the lowest min(m, top) layers of the column.
    auto lowest = [&blk](int i, int j, int m) {
        // Grid points on the block's edge also ask for columns outside it; the limits give them
        // the nearest column inside.
        const int b = bedCellOf(std::min(std::max(i, blk.istart), blk.iend), std::min(std::max(j, blk.jstart), blk.jend));
        double t = 0;
        for (int l = 0; l < std::min(m, topLayer(b)); ++l) t += thickness(l, b);
        return t;
    };
    for (int m = 0; m <= layers; ++m)
        for (int j = blk.jstart - 1; j <= blk.jend; ++j)
            for (int i = blk.istart - 1; i <= blk.iend; ++i) {
                // Four columns meet at grid point (i, j), and the thickest decides its height:
                // 0.3, 0.5, 0.2 and 0.4 give 0.5. The point is then held at or below the bed
                // level. Levels run upward here, with m = 0 on the base, unlike writeParaBed3.
                const double t = std::max(std::max(lowest(i, j, m), lowest(i + 1, j, m)),
                                          std::max(lowest(i, j + 1, m), lowest(i + 1, j + 1, m)));
                std::fprintf(f, "%lf %lf %lf\n", Xgrid[i][j], Ygrid[i][j], std::min(zval[i][j][1], Surfaces[3][i][j] + t));
            }
    // Cells lie between points: 11 by 6 points and 3 layers give 10 * 5 * 3 = 150.
    const int cells = (nx - 1) * (ny - 1) * layers;
    std::fprintf(f, "\nCELL_DATA %d\n", cells);
    for (int s = 1; s <= sizes(); ++s) {
        std::fprintf(f, "\nSCALARS Sediment_fraction_%d float 1\n", s);
        std::fprintf(f, "LOOKUP_TABLE default\n");
        for (int l = 0; l < layers; ++l)
            for (int j = blk.jstart; j <= blk.jend; ++j) {
                for (int i = blk.istart; i <= blk.iend; ++i) {
                    const int b = bedCellOf(i, j);
                    // Cells above a column's top layer repeat that layer's shares, since the grid
                    // has the same number of layers everywhere. Layers go upward, as the points
                    // do.
                    writeVtkValue(f, b == 0 ? 0.0 : fraction(std::min(l, topLayer(b)), s, b));
                }
                std::fputc('\n', f);
            }
    }
    out.close();
    StatusText.set("have written ParaView 3D file  ");
}
