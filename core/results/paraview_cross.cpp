/*
 * Writes a vertical section along one grid line as VTK polygons, with the distance along the line
 * as x and the height as z. The cells are walked several times: to count them for the header, to
 * write their corners while summing their velocities, and once for each field of values. The
 * summed velocity gives the mean flow direction that the velocity field needs, so the points must
 * come first. Each walk must visit the same cells in the same order, by column and from the bed
 * up, because VTK ties values to polygons by position.
 */
#include "core/results/paraview_files.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/export_variables.h"
#include "core/results/output_support.h"
#include "core/results/plan_lattice.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string crossName(int block, int line) {
    const int partition = partitionNumber();
    const std::string bl = std::to_string(block) + "_" + std::to_string(line);
    if (numberedOutput() || NoTimeiAtimes > 0) {
        if (partition != 0) return firstFreeSeriesName("parc.mpi" + std::to_string(partition) + ".", 5, ".vtk");
        return firstFreeSeriesName("parc" + bl + "_", 5, ".vtk");
    }
    // Partitions must not overwrite each other's section.
    if (partition != 0) return "ParaCross_" + bl + ".mpi" + std::to_string(partition) + ".vtk";
    return "ParaCross_" + bl + ".vtk";
}

// The cell above c in its column; 0 at the top.
int cellAbove(int c) {
    const int t = Ccellt[c];
    // A link outside 1 to NoCells ends the column as its top does.
    return t >= 1 && t <= NoCells ? t : 0;
}

// Visits the cells of each wet column of the section, from the bed up:
// cell(c) per cell, endColumn() after a column that had cells. A column
// holds at most nk + 1 cells (a damaged link cannot loop).
template <typename Cell, typename End>
void forSectionCells(const BlockRecord& b, int i, Cell cell, End endColumn) {
    for (int j = b.jstart; j <= b.jend; ++j) {
        int c = columnLowestCell(i, j);
        // columnLowestCell checks against the allocated capacity, which can exceed the cells in
        // use, so a number above NoCells is treated as dry here.
        if (c > NoCells) c = 0;
        if (c == 0) continue;
        for (int n = 0; c != 0 && n <= nk; ++n, c = cellAbove(c)) cell(c);
        endColumn();
    }
}

}  // namespace

void writeParaCross(int block, int line) {
    FileWriteScope writing;
    CNumericScope numbers;
    const std::string name = crossName(block, line);
    OutputFile out(name, "w");
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());

    // A block or line outside the grid gives an empty section.
    const bool known = block >= 1 && block <= NoBlocks && block <= MaxBlocks;
    // With jend below jstart the loops over j do nothing: the file gets its headers with counts of
    // 0, and neither Xgrid nor the cell arrays are read with a bad line number.
    BlockRecord none{};
    none.jstart = 1;
    none.jend = 0;
    const BlockRecord& b = known && latticeFits(BlockTable[block]) && line >= 1 && line <= ni ? BlockTable[block] : none;
    const bool slide = b.slide != 0;

    int nc = 0;
    // The POINTS header needs the number of cells before the first point is written, hence a walk
    // that only counts.
    forSectionCells(b, line, [&nc](int) { ++nc; }, [] {});
    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, "KOBRU 2 2D cross-section file %s \n", caseTitle().c_str());
    std::fprintf(f, "ASCII\n");
    std::fprintf(f, "DATASET POLYDATA\n");
    std::fprintf(f, "POINTS %d float\n", 4 * nc);

    double s0 = 0, sx = 0, sy = 0;
    for (int j = b.jstart; j <= b.jend; ++j) {
        // Adds the horizontal length of the segment from j - 1 to j: with differences of 3 and 4
        // the column is 5 wide, and the first one spans 0 to 5.
        const double s1 =
            s0 + std::hypot(Xgrid[line][j] - Xgrid[line][j - 1], Ygrid[line][j] - Ygrid[line][j - 1]);
        int c = columnLowestCell(line, j);
        if (c > NoCells) c = 0;
        // The same walk as forSectionCells, written out because the loop also needs s0 and s1; a
        // change to one must be made in the other, or the points no longer match the count.
        for (int n = 0; c != 0 && n <= nk; ++n, c = cellAbove(c)) {
            // The corners go round the cell, out at s0, across to s1 and back, so that joining
            // them in order gives a polygon that does not cross itself. Neighbouring cells repeat
            // their common corners.
            std::fprintf(f, "%lf %lf %lf  ", s0, 0.0, Pz[Cpoint1[c]]);
            std::fprintf(f, "%lf %lf %lf  ", s1, 0.0, Pz[Cpoint4[c]]);
            std::fprintf(f, "%lf %lf %lf  ", s1, 0.0, Pz[Cpoint8[c]]);
            std::fprintf(f, "%lf %lf %lf\n", s0, 0.0, Pz[Cpoint5[c]]);
            sx += Cxvel[c];
            sy += Cyvel[c];
        }
        // Dry columns move the distance on too, so they show as gaps of their true width.
        s0 = s1;
    }
    // The second number counts the integers that follow, five per polygon: the 4 and four point
    // numbers. Two cells give "2 10", and the second polygon uses points 4 to 7.
    std::fprintf(f, "\nPOLYGONS %d %d\n", nc, 5 * nc);
    for (int k = 0; k < nc; ++k) std::fprintf(f, "4 %d %d %d %d\n", 4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
    std::fprintf(f, "\nCELL_DATA %d\n", nc);
    std::fprintf(f, "VECTORS Velocity float\n");

    // Across the section's mean flow; a slide block through each north face.
    const double norm = std::sqrt(sx * sx + sy * sy + 1e-20);
    auto endLine = [f] { std::fputc('\n', f); };
    forSectionCells(
        b, line,
        [&](int c) {
            double across;
            if (slide) {
                // A cell without a valid north face shows 0 across.
                const int face = Csurfn[c];
                across = face >= 1 && face <= NoSurfaces ? Cxvel[c] * Fvecx[face] + Cyvel[c] * Fvecy[face] : 0.0;
            } else {
                // The component at right angles to the mean flow, positive to its left. With sx =
                // 3 and sy = 4 the norm is 5: a cell velocity of (3, 4) gives 0, and (0, 5) gives
                // 15 / 5 = 3.
                across = (Cyvel[c] * sx - Cxvel[c] * sy) / norm;
            }
            std::fprintf(f, "%lf 0.0 %lf   ", across, Czvel[c]);
        },
        endLine);

    const int count = exportVariableCount();
    const int zcode = DisplaySubLetter.load(std::memory_order_relaxed);
    for (int v = 0; v < count; ++v) {
        const ExportVariable& r = ExportVariables[v];
        const ExportSelection sel{r.size, sectionLayerOfLevel(r.level)};
        DisplaySize.store(sel.size, std::memory_order_relaxed);
        DisplayLayer.store(sel.layer, std::memory_order_relaxed);
        std::fprintf(f, "\nSCALARS %s float\n", exportVariableName(ExportFamily::VtkSection, r, sel.layer).c_str());
        std::fprintf(f, "LOOKUP_TABLE default\n");
        // Letter Z takes its subcode from the display setting read above, the other letters from
        // their own record.
        const int subcode = r.letter == 'Z' ? zcode : r.subcode;
        forSectionCells(
            b, line, [&](int c) { writeVtkValueBefore(f, exportCellValueWith(sel, r.letter, subcode, c)); }, endLine);
    }
    out.close();
    StatusText.set("have written ParaCross file  ");
}
