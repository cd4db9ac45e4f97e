/*
 * Writes one block in plan view as a legacy VTK structured grid: the points, one scalar field per
 * export variable, then the velocity vectors. Each loop runs over the same lattice, the block's
 * columns plus a rim of one on each side, with j outside and i inside; VTK matches values to
 * points by position alone, so these orders must stay equal. Each variable is classed once per
 * file, which decides whether its values are averaged from grid points or read from a bed cell or
 * a flow cell. A block that does not fit the arrays still gives a file, with zero points.
 */
#include "core/results/paraview_files.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/log.h"
#include "core/results/export_variables.h"
#include "core/results/output_support.h"
#include "core/results/plan_lattice.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string fileName(int force, int block) {
    const int partition = partitionNumber();
    // The numbered names take the first free number and so keep earlier files; a fixed name is
    // opened with "w" and replaces the file of the call before.
    if (block < 1) {
        if (force != 0 || Pint(10) != 0)
            return partition != 0 ? firstFreeSeriesNameMpi("pav2.", partition, 5, ".vtk")
                                  : firstFreeSeriesName("pav2_", 5, ".vtk");
        if (partition != 0) return "ParaView2.mpi" + std::to_string(partition) + ".vtk";
        return "ParaView2.vtk";
    }
    const std::string n = std::to_string(block);
    if (Pint(10) != 0) return firstFreeSeriesName("pav2_n" + n + "_", 5, ".vtk");
    if (partition != 0) return "ParaView2_n" + n + ".mpi" + std::to_string(partition) + ".vtk";
    return "ParaView2_n" + n + ".vtk";
}

// The whole-grid file shows block 1, or with F 268 1 the last nested block.
int wholeGridBlock() {
    int chosen = 1;
    if (Fint(268) == 1)
        for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
            if (BlockTable[b].nested > 0) chosen = b;
    return chosen;
}

// Where a variable's value at a lattice point comes from: Grid averages the four surrounding grid
// points, Bed reads the bed cell of the point's column, Cell reads a cell of that column.
enum class ValueClass { Grid, Bed, Cell };

ValueClass classOf(char letter, const BlockRecord& block, bool fits) {
    // strchr also finds the terminating zero of its string, so without the first test an empty
    // letter would count as a grid value.
    if (letter != '\0' && std::strchr("stvyzM", letter)) return ValueClass::Grid;
    const bool bedLetter = (letter != '\0' && std::strchr("DGLNOSUabfjlmr", letter)) ||
                           (letter == 'Z' && Fint(433, 1) == 1);
    // The block's first column stands for the whole block: without a bed cell there, a bed letter
    // is read from the flow cells. fits is tested before pointbed is indexed, since the start
    // indexes of a block outside the grid may lie outside the array.
    if (!bedLetter || !fits || NoBedCells == 0 || !pointbed || pointbed[block.istart][block.jstart] == 0)
        return ValueClass::Cell;
    return ValueClass::Bed;
}

int bedCellAt(int i, int j) { return pointbed ? pointbed[i][j] : 0; }

}  // namespace

void writeParaView2D(int force, int block) {
    FileWriteScope writing;
    CNumericScope numbers;
    const std::string name = fileName(force, block);
    OutputFile out(name, "w");
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());

    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, "KOBRU 2 %s %lf seconds.\n", caseTitle().c_str(), stimet);
    std::fprintf(f, "ASCII\n");

    // A per-block file shows its own block.
    const int shown = (block >= 1 && block <= NoBlocks && block <= MaxBlocks) ? block : wholeGridBlock();
    const BlockRecord& b = BlockTable[shown];
    const bool fits = latticeFits(b);
    if (!fits) logPrintf("ParaView 2D file '%s': block %d lies outside the grid, no points written\n", name.c_str(), shown);
    // Columns 2 to 5 give i0 = 1 and i1 = 6, hence nx = 6: four column centres and a point on each
    // outer grid line.
    const int i0 = b.istart - 1, i1 = b.iend + 1, j0 = b.jstart - 1, j1 = b.jend + 1;
    const int nx = fits ? i1 - i0 + 1 : 0, ny = fits ? j1 - j0 + 1 : 0;
    std::fprintf(f, "DATASET STRUCTURED_GRID\n");
    std::fprintf(f, "DIMENSIONS %d %d %d\n", nx, ny, 1);
    std::fprintf(f, "POINTS %d float\n", nx * ny);

    // On an outer line a equals b, so the same formula gives the midpoint of two grid points on an
    // edge and the grid point itself at a corner.
    auto mean4 = [](double** a, const LatticeIndex& x, const LatticeIndex& y) {
        return (a[x.a][y.a] + a[x.b][y.a] + a[x.b][y.b] + a[x.a][y.b]) / 4;
    };
    if (fits)
        for (int j = j0; j <= j1; ++j) {
            const LatticeIndex y = latticeIndex(j, b.jstart, b.jend);
            for (int i = i0; i <= i1; ++i) {
                const LatticeIndex x = latticeIndex(i, b.istart, b.iend);
                // Index 1 of zval is the bed level, so the plan surface follows the bed whatever
                // level the values come from.
                const double z =
                    (zval[x.a][y.a][1] + zval[x.b][y.a][1] + zval[x.b][y.b][1] + zval[x.a][y.b][1]) / 4;
                std::fprintf(f, "%lf %lf %lf\n", mean4(Xgrid, x, y), mean4(Ygrid, x, y), z);
            }
        }
    std::fprintf(f, "\n");
    std::fprintf(f, "POINT_DATA %d\n", nx * ny);

    // Without a G 24 list the letter of P 4 with the size of P 3.
    ExportVariable fallback{};
    fallback.letter = Pletter(4);
    fallback.size = Pint(3, 4);
    const int count = exportVariableCount();
    // Read once, so that the cell scalars and the vectors of one file come from the same level.
    const int level = DisplayLevel;
    for (int v = 0; v < (count > 0 ? count : 1); ++v) {
        const ExportVariable& r = count > 0 ? ExportVariables[v] : fallback;
        const ExportSelection sel{r.size, vtkLayerOfLevel(r.level)};
        // The shared display settings are set to this variable's before its name and values are
        // fetched; exportGridValue is not handed sel.
        DisplaySize.store(sel.size, std::memory_order_relaxed);
        DisplayLayer.store(sel.layer, std::memory_order_relaxed);
        const ValueClass kind = classOf(r.letter, b, fits);
        // This case arises when classOf has left Z to the flow cells, because F 433 is not 1 or
        // the block's first column has no bed cell.
        const bool plastic = kind == ValueClass::Cell && r.letter == 'Z' && r.subcode == 106 && Fint(417) > 0;
        std::fprintf(f, "\nSCALARS %s float\n", exportVariableName(ExportFamily::Vtk2D, r, sel.layer).c_str());
        std::fprintf(f, "LOOKUP_TABLE default\n");
        // The field's header is already written, so the file keeps every variable, each with the
        // zero values that POINT_DATA 0 announces.
        if (!fits) continue;
        for (int j = j0; j <= j1; ++j) {
            const LatticeIndex y = latticeIndex(j, b.jstart, b.jend);
            for (int i = i0; i <= i1; ++i) {
                const LatticeIndex x = latticeIndex(i, b.istart, b.iend);
                double value;
                if (kind == ValueClass::Grid)
                    value = (exportGridValue(r.letter, x.a, y.a) + exportGridValue(r.letter, x.b, y.a) +
                             exportGridValue(r.letter, x.b, y.b) + exportGridValue(r.letter, x.a, y.b)) /
                            4;
                else if (kind == ValueClass::Bed)
                    value = exportBedValueWith(sel, r.letter, r.subcode, bedCellAt(x.column, y.column));
                else if (r.letter == 'X')
                    value = exportGridValue('X', x.column, y.column);
                else if (plastic)
                    // The plastic deposits are read at the output point's own column.
                    value = exportBedValueWith(sel, 'Z', 106, bedCellAt(i, j));
                else
                    value = exportCellValueWith(sel, r.letter, r.subcode, columnCellAtLevel(x.column, y.column, level));
                writeVtkValue(f, value);
            }
            std::fputc('\n', f);
        }
    }

    // The vectors are those of the column at the point's own indexes, where it
    // has cells (the boundary points of a block beside another show the column
    // just outside it); a point on the grid's own edge, with no column beyond
    // (the inflow and outflow lines, the side walls), takes the column inside
    // it, as its scalars and the 3D file's points there do: it showed 0.
    std::fprintf(f, "\nVECTORS Velocities float\n");
    // Cell number 0 stands for a dry column; with element 0 cleared, such a point prints a zero
    // velocity without a test of its own.
    if (Cxvel) Cxvel[0] = 0;
    if (Cyvel) Cyvel[0] = 0;
    if (Czvel) Czvel[0] = 0;
    if (fits)
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                int c = columnCellAtLevel(i, j, level);
                // The second lookup may give 0 too, when the inner column is dry; element 0 then
                // supplies the zeros.
                if (c == 0)
                    c = columnCellAtLevel(latticeIndex(i, b.istart, b.iend).column,
                                          latticeIndex(j, b.jstart, b.jend).column, level);
                std::fprintf(f, "%lf %lf %lf\n", Cxvel ? Cxvel[c] : 0.0, Cyvel ? Cyvel[c] : 0.0, Czvel ? Czvel[c] : 0.0);
            }
    out.close();
    StatusText.set("have written ParaView 2D file  ");
}
